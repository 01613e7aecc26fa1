# The sanitizer options every test of a KESTRUNE_SANITIZE build runs with, set on the tests ctest
# discovers. gtest_discover_tests loses the separators of a list of variables, so the options are set
# by a script ctest includes after the discovered tests.
set(_lsan "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")
set(_ubsan "UBSAN_OPTIONS=print_stacktrace=1")
# Qt WebEngine's own code deletes through a pointer of the wrong size (Chromium, in every program that
# destroys a web page); the check stays on in the suites that never load it.
set(_asan_web "ASAN_OPTIONS=new_delete_type_mismatch=0")
set(_web_suites gui_tests e2e_tests)

get_property(_suites GLOBAL PROPERTY KESTRUNE_TEST_SUITES)
set(_script "")
foreach(_suite ${_suites})
    set(_env "${_lsan}" "${_ubsan}")
    if(_suite IN_LIST _web_suites)
        list(APPEND _env "${_asan_web}")
    endif()
    string(APPEND _script
        "if(${_suite}_TESTS)\n"
        "  set_tests_properties(\${${_suite}_TESTS} PROPERTIES ENVIRONMENT \"${_env}\")\n"
        "endif()\n")
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/sanitize_environment.cmake "${_script}")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/sanitize_environment.cmake)
