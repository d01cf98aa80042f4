# Tests of the tray service.
tavrel_native_test(service_core_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/service_notify_icon_test.cpp
  LIBS service_core)
tavrel_native_test(service_log_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/service_log_test.cpp
  LIBS service_core)
tavrel_native_test(service_pause_key_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/service_pause_key_test.cpp
  LIBS service_core)

# The real service on the Wine desktop.
tavrel_win_program(service_setup_standin SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/service_setup_standin.cpp GUI)
if(WIN32)
  add_library(service_e2e_support STATIC ${CMAKE_CURRENT_LIST_DIR}/e2e/service_e2e_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_desktop.cpp)
  target_include_directories(service_e2e_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/e2e)
  target_link_libraries(service_e2e_support PUBLIC scheme_core gdi32 user32 tavrel_options)
endif()
tavrel_win_test(service_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/service_e2e_test.cpp
  LIBS service_e2e_support DESKTOP TIMEOUT 600)
# (Registered as the other desktop tests are: alike in shape only.)
tavrel_win_test(service_exit_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/service_e2e_test.cpp
  LIBS service_e2e_support DESKTOP TIMEOUT 300)
if(WIN32)
  target_compile_definitions(service_exit_e2e_test PRIVATE SERVICE_E2E_EXIT)
  target_compile_definitions(service_e2e_test PRIVATE TAVREL_VERSION_TEXT="${PROJECT_VERSION}")
  target_compile_definitions(service_exit_e2e_test PRIVATE TAVREL_VERSION_TEXT="${PROJECT_VERSION}")
  add_dependencies(service_e2e_test TavrelService TavrelLib service_setup_standin tavrel_example_scheme)
  add_dependencies(service_exit_e2e_test TavrelService TavrelLib)
endif()

# A chord that runs a program: the program it starts, and the log line of one that is missing.
tavrel_win_program(launch_probe SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/launch_probe.cpp GUI)
tavrel_win_test(launch_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/launch_e2e_test.cpp
  LIBS service_e2e_support DESKTOP TIMEOUT 300)
if(WIN32)
  add_dependencies(launch_e2e_test TavrelService TavrelLib launch_probe)
endif()

# The keyboard hook's watchdog and the session notifications, through the real service.
tavrel_win_test(watchdog_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/watchdog_e2e_test.cpp
  LIBS service_e2e_support DESKTOP TIMEOUT 300)
if(WIN32)
  add_dependencies(watchdog_e2e_test TavrelService TavrelLib)
endif()

# scripts/run itself, on the private desktop, with this build folder.
if(WIN32)
  add_test(NAME service_run_script
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e/service_run_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(service_run_script PROPERTIES RESOURCE_LOCK desktop TIMEOUT 600)
endif()

# The manifests embedded in the programs.
tavrel_win_test(service_manifest_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/service_manifest_test.cpp)
if(TARGET service_manifest_test)
  target_compile_definitions(service_manifest_test PRIVATE TAVREL_DIST_DIR="${TAVREL_DIST_DIR}")
  add_dependencies(service_manifest_test TavrelService)
endif()

# The copies of the programs that an upgrade moved aside, removed at the service's start.
# (One registration a test program, as in cli.cmake: alike in shape only.)
tavrel_native_test(service_set_aside_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/service_set_aside_test.cpp
  LIBS service_core)
tavrel_win_test(service_set_aside_win_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/service_set_aside_test.cpp
  LIBS service_win)
if(TARGET service_set_aside_win_test)
  target_include_directories(service_set_aside_win_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/win)
endif()

# The tray pictures as the service's icon object loads them from the service's resources.
tavrel_win_test(service_tray_icon_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/service_tray_icon_test.cpp
          ${PROJECT_SOURCE_DIR}/service/win/ShellNotifyIcon.cpp ${TAVREL_SERVICE_RC}
  LIBS service_core tavrel_version shell32 gdi32 user32)
if(TARGET service_tray_icon_test)
  # The resource script includes the scheme code's tables.
  target_include_directories(service_tray_icon_test PRIVATE ${PROJECT_SOURCE_DIR}/service/win
                             ${PROJECT_SOURCE_DIR}/scheme/win)
endif()

# The rule by which a chord's program starts: never elevated, from the profile folder.
tavrel_win_test(service_launch_rule_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/service_launch_rule_test.cpp
          ${PROJECT_SOURCE_DIR}/service/win/ProgramStart.cpp ${TAVREL_SERVICE_RC}
  LIBS scheme_win tavrel_version shell32 ole32 uuid advapi32 user32 DESKTOP)
if(TARGET service_launch_rule_test)
  target_include_directories(service_launch_rule_test PRIVATE ${PROJECT_SOURCE_DIR}/service/win
                             ${PROJECT_SOURCE_DIR}/scheme/win ${CMAKE_CURRENT_LIST_DIR}/win)
endif()
