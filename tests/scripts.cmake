# The scripts' own logic, natively: the summary at the end of scripts/test.
if(NOT WIN32)
  add_test(NAME scripts_skipped_tests
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/native/skipped_tests_test.sh ${PROJECT_SOURCE_DIR}/scripts/skipped-tests)
endif()
