# zeferon_add_qttest(name [GUI] SOURCES ... LIBS ...): one QtTest program, run by
# CTest on the offscreen platform and in the C locale. GUI: it shows widgets.
function(zeferon_add_qttest name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    qt_add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    get_target_property(qt_core_type Qt6::Core TYPE)
    if(ARG_GUI AND qt_core_type STREQUAL "STATIC_LIBRARY")
        # A static Qt links only the platform's own plugin by default.
        qt_import_plugins(${name} INCLUDE Qt6::QOffscreenIntegrationPlugin)
    endif()
    zeferon_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    if(CMAKE_CROSSCOMPILING_EMULATOR)
        # Windows programs read no Unix locale, but wine names the files it
        # creates in it: the caller's UTF-8 locale stays.
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    else()
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C;LANG=C")
    endif()
endfunction()
