# Builds the comma locale of the tests, de_DE.UTF-8, into LOCALE_FOLDER with
# localedef from the C library's locale sources: nothing is installed or
# generated system-wide. Run by CTest as the fixture "comma_locale".
if(NOT LOCALE_FOLDER)
    message(FATAL_ERROR "LOCALE_FOLDER is not set")
endif()
file(MAKE_DIRECTORY "${LOCALE_FOLDER}")
execute_process(COMMAND localedef -i de_DE -f UTF-8 "${LOCALE_FOLDER}/de_DE.UTF-8"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "localedef could not build de_DE.UTF-8 (status ${status}; Debian's "
                        "package locales holds its sources):\n${output}")
endif()
