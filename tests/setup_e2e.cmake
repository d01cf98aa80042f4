# The real scheme editor on the Wine desktop, driven through its windows.
if(WIN32)
  add_library(setup_e2e_driver STATIC ${CMAKE_CURRENT_LIST_DIR}/e2e/setup_driver.cpp)
  target_include_directories(setup_e2e_driver PUBLIC ${CMAKE_CURRENT_LIST_DIR}/e2e)
  # The driver takes the editor's texts from the editor's own tables (its resource ids).
  target_include_directories(setup_e2e_driver PUBLIC ${PROJECT_SOURCE_DIR}/setup/win)
  target_link_libraries(setup_e2e_driver PUBLIC service_e2e_support scheme_win comctl32 GTest::gtest)

  # Commands, dialogs and message boxes, worked by messages.
  tavrel_win_test(setup_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/setup_e2e_test.cpp
    LIBS setup_e2e_driver DESKTOP TIMEOUT 180)
  target_compile_definitions(setup_e2e_test PRIVATE TAVREL_VERSION_TEXT="${PROJECT_VERSION}")
  # Real typing into the hot-key controls, and the whole system with the service.
  # (Registered as setup_e2e_test is: alike in shape only.)
  tavrel_win_test(setup_typing_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/setup_typing_e2e_test.cpp
    LIBS setup_e2e_driver DESKTOP TIMEOUT 180)
  # Two mappings for one chord, and a save that no program gets.
  tavrel_win_test(setup_checks_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/setup_checks_e2e_test.cpp
    LIBS setup_e2e_driver DESKTOP TIMEOUT 180)
  # The fifth kind: a program run or an address opened.
  tavrel_win_test(setup_launch_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/setup_launch_e2e_test.cpp
    LIBS setup_e2e_driver DESKTOP TIMEOUT 180)
  # All of them once more in Chinese (the editor started with /lang:zh-CN); the runs above speak the
  # system's display language, English on the test desktop.
  # The language test starts editors with switches of its own, which the run's would override:
  # it runs in the first run only.
  foreach(test setup_e2e_test setup_typing_e2e_test setup_checks_e2e_test setup_launch_e2e_test)
    add_test(NAME ${test}_zh COMMAND ${test} --gtest_color=no --gtest_filter=-SetupLanguage.*
             WORKING_DIRECTORY ${TAVREL_TEST_BIN_DIR})
    set_tests_properties(${test}_zh PROPERTIES ENVIRONMENT TAVREL_EDITOR_LANG=zh-CN
                         RESOURCE_LOCK desktop TIMEOUT 180 SKIP_RETURN_CODE 77)
  endforeach()
  if(TARGET TavrelSetup)
    add_dependencies(setup_e2e_test TavrelSetup)
    add_dependencies(setup_checks_e2e_test TavrelSetup)
    add_dependencies(setup_launch_e2e_test TavrelSetup)
    add_dependencies(setup_typing_e2e_test TavrelSetup TavrelService TavrelLib)
  endif()
endif()

# The editor and the service started from a folder that the ANSI code page cannot spell.
if(WIN32)
  tavrel_win_test(program_folder_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/program_folder_e2e_test.cpp
    LIBS service_e2e_support scheme_win DESKTOP TIMEOUT 120)
  if(TARGET TavrelSetup)
    add_dependencies(program_folder_e2e_test TavrelSetup TavrelService TavrelLib)
  endif()
endif()

# The programs on a Chinese system (code page 936): scripts/test runs the tests labelled so
# in a prefix of that code page; elsewhere they skip.
if(WIN32)
  tavrel_win_test(chinese_system_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/chinese_system_e2e_test.cpp
    LIBS setup_e2e_driver DESKTOP TIMEOUT 240)
  target_include_directories(chinese_system_e2e_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/e2e)
  add_dependencies(chinese_system_e2e_test TavrelSetup TavrelService TavrelLib TavrelScheme key_probe)
  set_tests_properties(chinese_system_e2e_test PROPERTIES LABELS codepage936)
endif()

# The editor on a Traditional Chinese system (code page 950) and on a Japanese one (932):
# scripts/test runs it in a prefix of each; elsewhere it skips.
if(WIN32)
  tavrel_win_test(code_page_ui_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/code_page_ui_e2e_test.cpp
    LIBS setup_e2e_driver DESKTOP TIMEOUT 120)
  target_include_directories(code_page_ui_e2e_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/e2e)
  add_dependencies(code_page_ui_e2e_test TavrelSetup TavrelLib)
  set_tests_properties(code_page_ui_e2e_test PROPERTIES LABELS "codepage950;codepage932")
endif()

# The pages of tests/e2e/editor_pages.sh: every dialog and box, held open for its screenshot.
if(WIN32)
  tavrel_win_program(editor_pages SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/editor_pages.cpp
                     LIBS service_e2e_support)
  add_dependencies(editor_pages TavrelSetup TavrelService TavrelLib)
endif()
