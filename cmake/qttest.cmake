# zeferon_add_qttest(name [GUI] [COMMA_LOCALE] [SCREEN WxH] SOURCES ... LIBS ...):
# one QtTest program, run by CTest on the offscreen platform and in the C
# locale. GUI: it shows widgets, on a screen of 1920 x 1080 unless SCREEN
# gives another size (the offscreen platform's own is 800 x 800, smaller
# than the window). COMMA_LOCALE: it tests text we format, and CTest
# runs it once more as name_comma_locale under a real comma locale
# (de_DE.UTF-8, built into the build folder by the fixture comma_locale),
# where printf and its kin write "1,5".
function(zeferon_add_qttest name)
    cmake_parse_arguments(ARG "GUI;COMMA_LOCALE" "SCREEN" "SOURCES;LIBS" ${ARGN})
    set(platform "offscreen")
    if(ARG_GUI)
        if(NOT ARG_SCREEN)
            set(ARG_SCREEN 1920x1080)
        endif()
        string(REPLACE "x" ";" screen_size ${ARG_SCREEN})
        list(GET screen_size 0 screen_width)
        list(GET screen_size 1 screen_height)
        set(screen_file ${CMAKE_BINARY_DIR}/tests/screen-${ARG_SCREEN}.json)
        file(WRITE ${screen_file} "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": ${screen_width}, \"height\": ${screen_height}, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n")
        set(platform "offscreen:configfile=${screen_file}")
    endif()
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
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform}")
        return()
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform};LC_ALL=C;LANG=C")
    if(ARG_COMMA_LOCALE AND NOT WIN32)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/core/tests/commalocale.cpp)
        zeferon_comma_locale_fixture()
        add_test(NAME ${name}_comma_locale COMMAND ${name})
        set_tests_properties(${name}_comma_locale PROPERTIES
            FIXTURES_REQUIRED comma_locale
            ENVIRONMENT "QT_QPA_PLATFORM=${platform};LOCPATH=${ZEFERON_COMMA_LOCALE_FOLDER};LC_ALL=de_DE.UTF-8;LANG=de_DE.UTF-8;ZEFERON_COMMA_LOCALE=1")
    endif()
endfunction()

set(ZEFERON_COMMA_LOCALE_FOLDER ${CMAKE_BINARY_DIR}/locale)

# The test that builds the comma locale, added once.
function(zeferon_comma_locale_fixture)
    get_property(added GLOBAL PROPERTY ZEFERON_COMMA_LOCALE_FIXTURE)
    if(added)
        return()
    endif()
    set_property(GLOBAL PROPERTY ZEFERON_COMMA_LOCALE_FIXTURE ON)
    add_test(NAME comma_locale COMMAND ${CMAKE_COMMAND} -DLOCALE_FOLDER=${ZEFERON_COMMA_LOCALE_FOLDER}
                                       -P ${PROJECT_SOURCE_DIR}/cmake/commalocale.cmake)
    set_tests_properties(comma_locale PROPERTIES FIXTURES_SETUP comma_locale)
endfunction()
