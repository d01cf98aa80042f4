# Key translation and hook control.
tavrel_native_test(keys_translator_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/keys_translator_test.cpp
  LIBS hooklib_core
)

tavrel_native_test(keys_stages_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/keys_stages_test.cpp
  LIBS hooklib_core
)

tavrel_native_test(keys_sim_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/keys_sim_test.cpp
  LIBS hooklib_core scheme_core
)

tavrel_native_test(keys_watchdog_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/keys_watchdog_test.cpp
  LIBS hooklib_core
)

# Hook control and real key presses under Wine.
if(WIN32)
  tavrel_win_program(key_probe SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/key_probe.cpp GUI)
  tavrel_win_program(keys_host SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_host.cpp LIBS TavrelLib psapi GUI)
  target_include_directories(keys_host PRIVATE ${CMAKE_CURRENT_LIST_DIR}/win)

  tavrel_win_test(keys_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_desktop.cpp
    LIBS hooklib_core scheme_core
    DESKTOP TIMEOUT 240
  )
  target_include_directories(keys_e2e_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/e2e)
  target_compile_definitions(keys_e2e_test PRIVATE TAVREL_LIB_PATH="$<TARGET_FILE:TavrelLib>")
  add_dependencies(keys_e2e_test key_probe keys_host TavrelLib)
endif()

if(WIN32)
  tavrel_win_test(keys_hook_control_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/win/keys_hook_control_test.cpp ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_desktop.cpp
    LIBS hooklib_core scheme_win
    DESKTOP
  )
  target_include_directories(keys_hook_control_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/e2e)
  target_compile_definitions(keys_hook_control_test PRIVATE TAVREL_LIB_PATH="$<TARGET_FILE:TavrelLib>")
  add_dependencies(keys_hook_control_test TavrelLib shell_watch key_probe)

  # Another program's shell hook, installed before the library's.
  add_library(shell_watch SHARED ${CMAKE_CURRENT_LIST_DIR}/win/shell_watch.cpp)
  target_link_libraries(shell_watch PRIVATE tavrel_options)
  set_target_properties(shell_watch PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${TAVREL_TEST_BIN_DIR})
endif()

# The key path with a scheme folder whose reads hang (FUSE; skipped where it cannot mount).
if(WIN32)
  tavrel_win_test(keys_hung_disk_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_hung_disk_test.cpp ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_desktop.cpp
    LIBS scheme_core hooklib_core
    DESKTOP TIMEOUT 240
  )
  target_include_directories(keys_hung_disk_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/e2e)
  target_compile_definitions(keys_hung_disk_test PRIVATE
    TAVREL_LIB_PATH="$<TARGET_FILE:TavrelLib>"
    TAVREL_HANG_FS="${CMAKE_CURRENT_LIST_DIR}/e2e/hang_fs.py"
  )
  add_dependencies(keys_hung_disk_test key_probe keys_host TavrelLib)
endif()

# The hook thread and file calls that hang, without FUSE: the host patches the library's file
# calls.
if(WIN32)
  tavrel_win_test(keys_file_calls_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_file_calls_test.cpp ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_desktop.cpp
    LIBS scheme_core
    DESKTOP TIMEOUT 240
  )
  target_include_directories(keys_file_calls_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/e2e)
  target_compile_definitions(keys_file_calls_test PRIVATE TAVREL_LIB_PATH="$<TARGET_FILE:TavrelLib>")
  add_dependencies(keys_file_calls_test key_probe keys_host TavrelLib)
endif()

# The forms of an application path and a packaged application's frame, through the real
# service and library.
if(WIN32)
  # Registered as keys_hung_disk_test is: each desktop test names its own programs and paths.
  tavrel_win_test(forms_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/forms_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_desktop.cpp
    LIBS scheme_core
    DESKTOP TIMEOUT 240
  )
  target_include_directories(forms_e2e_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/e2e)
  target_compile_definitions(forms_e2e_test PRIVATE
    TAVREL_LIB_PATH="$<TARGET_FILE:TavrelLib>"
    TAVREL_SERVICE_PATH="$<TARGET_FILE:TavrelService>"
    TAVREL_TOOL_PATH="$<TARGET_FILE:TavrelScheme>")
  add_dependencies(forms_e2e_test key_probe TavrelLib TavrelService TavrelScheme)
endif()

# Keys held as other keys and texts typed as characters, through the real service and library.
if(WIN32)
  tavrel_win_test(held_text_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/held_text_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_desktop.cpp
    LIBS scheme_win
    DESKTOP TIMEOUT 240
  )
  target_include_directories(held_text_e2e_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/e2e)
  target_compile_definitions(held_text_e2e_test PRIVATE
    TAVREL_LIB_PATH="$<TARGET_FILE:TavrelLib>"
    TAVREL_SERVICE_PATH="$<TARGET_FILE:TavrelService>")
  add_dependencies(held_text_e2e_test key_probe TavrelLib TavrelService)
endif()
