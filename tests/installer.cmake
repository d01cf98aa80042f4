# The installer that scripts/package makes, run as a user runs it, on a Wine desktop and prefix
# of its own (its registry, Start menu and running services are the test's alone).
tavrel_win_program(install_probe SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/install_probe.cpp
  LIBS ole32 uuid shell32 user32)
if(WIN32)
  add_test(NAME installer
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e/installer_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  # scripts/package stages its files in the build folder: one run at a time.
  set_tests_properties(installer PROPERTIES RESOURCE_LOCK package TIMEOUT 900)
endif()
