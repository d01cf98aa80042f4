# The scheme tool: the text form and the checks natively; the real TavrelScheme.exe under Wine.
tavrel_native_test(cli_text_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/cli_text_test.cpp
  LIBS tool_core)
# The named block of the desktop is shared with the tracking tests: one at a time.
tavrel_win_test(cli_tool_test DESKTOP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/cli_tool_test.cpp
  LIBS hooklib_process scheme_win)
if(TARGET cli_tool_test)
  add_dependencies(cli_tool_test TavrelScheme TavrelLib tracking_probe)
endif()

# scripts/package, and the service started from the unpacked archive.
if(WIN32)
  add_test(NAME cli_package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e/package_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(cli_package PROPERTIES RESOURCE_LOCK "desktop;package" TIMEOUT 600)
endif()

# The tool's messages, in this process: the system's texts and file names as UTF-8.
tavrel_win_test(cli_tool_text_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/cli_tool_text_test.cpp
                LIBS tool_win)
if(TARGET cli_tool_text_test)
  set_tests_properties(cli_tool_text_test PROPERTIES LABELS codepage936)
endif()
