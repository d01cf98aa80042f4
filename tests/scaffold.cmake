# The test scaffolding's own guard: the Windows tests' main maps a failure beside a skip to a
# failure, never to CTest's "Skipped".
tavrel_win_program(skip_aware_subject SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/skip_aware_subject.cpp
                   ${TAVREL_SKIP_MAIN} LIBS GTest::gtest)
tavrel_win_test(skip_aware_main_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/skip_aware_main_test.cpp)
if(TARGET skip_aware_main_test)
  add_dependencies(skip_aware_main_test skip_aware_subject)
endif()
