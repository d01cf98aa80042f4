# The scheme tool: the text form and the checks natively; the real TavrelScheme.exe under Wine.
tavrel_native_test(cli_text_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/cli_text_test.cpp
  LIBS tool_core)
# Keyboard Manager profiles into schemes, and the native tool over a real folder.
tavrel_native_test(cli_profile_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/cli_profile_test.cpp
  LIBS tool_core)
if(NOT WIN32)
  add_test(NAME cli_profile_files
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/native/cli_profile_files_test.sh $<TARGET_FILE:tavrel-scheme>)
  # The usage text names the captions of the locale's language, none under an English locale.
  add_test(NAME cli_help_chinese
    COMMAND env LC_ALL=zh_CN.UTF-8 $<TARGET_FILE:tavrel-scheme> --help)
  add_test(NAME cli_help_english
    COMMAND env LC_ALL=en_US.UTF-8 $<TARGET_FILE:tavrel-scheme> --help)
  set_tests_properties(cli_help_chinese PROPERTIES PASS_REGULAR_EXPRESSION "保存\\(S\\).*Exit code")
  add_test(NAME cli_help_traditional_chinese
    COMMAND env LC_ALL=zh_TW.UTF-8 $<TARGET_FILE:tavrel-scheme> --help)
  set_tests_properties(cli_help_traditional_chinese PROPERTIES
                       PASS_REGULAR_EXPRESSION "儲存\\(S\\).*Exit code")
  add_test(NAME cli_help_japanese
    COMMAND env LC_ALL=ja_JP.UTF-8 $<TARGET_FILE:tavrel-scheme> --help)
  set_tests_properties(cli_help_japanese PROPERTIES PASS_REGULAR_EXPRESSION "別名で保存\\(V\\).*Exit code")
  set_tests_properties(cli_help_english PROPERTIES PASS_REGULAR_EXPRESSION "Exit code"
                       FAIL_REGULAR_EXPRESSION "保存")
endif()
# The named block of the desktop is shared with the tracking tests: one at a time.
tavrel_win_test(cli_tool_test DESKTOP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/cli_tool_test.cpp
  LIBS hooklib_process scheme_win)
if(TARGET cli_tool_test)
  add_dependencies(cli_tool_test TavrelScheme TavrelLib tracking_probe)
endif()

# check on a program path through a link (Scoop's "current" junction).
if(WIN32)
  add_test(NAME cli_link_check
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e/cli_link_check.sh $<TARGET_FILE:TavrelScheme>)
endif()

# scripts/package, and the service started from the unpacked archive.
if(WIN32)
  add_test(NAME cli_package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e/package_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(cli_package PROPERTIES RESOURCE_LOCK "desktop;package" TIMEOUT 600)
endif()

# A Keyboard Manager profile through the real TavrelScheme.exe, then replayed by the service.
tavrel_win_test(cli_profile_e2e_test DESKTOP TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/profile_e2e_test.cpp
  LIBS service_e2e_support)
if(TARGET cli_profile_e2e_test)
  add_dependencies(cli_profile_e2e_test TavrelScheme TavrelService TavrelLib)
endif()

# The tool's messages, in this process: the system's texts and file names as UTF-8.
tavrel_win_test(cli_tool_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/cli_tool_text_test.cpp
                LIBS tool_win)
if(TARGET cli_tool_text_test)
  set_tests_properties(cli_tool_text_test PROPERTIES LABELS codepage936)
endif()

# The windows that `apps` lists. Its windows pass through the shell hooks of the services and
# hosts that the desktop tests run: one at a time with them.
tavrel_win_test(cli_app_windows_test DESKTOP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/cli_app_windows_test.cpp
  LIBS tool_win)
if(TARGET cli_app_windows_test)
  target_include_directories(cli_app_windows_test PRIVATE ${PROJECT_SOURCE_DIR}/tool
                             ${CMAKE_CURRENT_LIST_DIR}/e2e)
  target_sources(cli_app_windows_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_desktop.cpp)
  target_link_libraries(cli_app_windows_test PRIVATE scheme_core)
  add_dependencies(cli_app_windows_test key_probe)
endif()
