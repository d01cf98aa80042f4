# Tests of the scheme index, the shared block and application tracking.
tavrel_native_test(tracking_index_format_test
  SOURCES native/tracking_index_format_test.cpp
  LIBS scheme_core)
tavrel_native_test(tracking_shared_state_test
  SOURCES native/tracking_shared_state_test.cpp
  LIBS hooklib_core)

# Win32: the index over real folders, the warning boxes, the library's state in one process,
# and two processes sharing the block.
tavrel_win_test(tracking_index_test
  SOURCES win/tracking_index_test.cpp
  LIBS scheme_win)
tavrel_win_test(tracking_warning_box_test DESKTOP
  SOURCES win/tracking_warning_box_test.cpp
  LIBS scheme_win scheme_texts)
# The tests below use the one named block of the desktop, so they run one at a time.
tavrel_win_test(tracking_activation_test DESKTOP
  SOURCES win/tracking_activation_test.cpp
          ${PROJECT_SOURCE_DIR}/hooklib/win/LibState.cpp
          ${PROJECT_SOURCE_DIR}/hooklib/win/SchemeCopy.cpp
          ${PROJECT_SOURCE_DIR}/hooklib/win/AppTracking.cpp
  LIBS hooklib_core hooklib_process scheme_win scheme_texts)
if(TARGET tracking_activation_test)
  target_compile_definitions(tracking_activation_test PRIVATE TAVREL_BUILDING_LIB)
endif()
tavrel_win_program(tracking_probe GUI SOURCES win/tracking_probe.cpp)
tavrel_win_test(tracking_two_process_test DESKTOP
  SOURCES win/tracking_two_process_test.cpp
  LIBS hooklib_core scheme_win)
if(TARGET tracking_two_process_test)
  add_dependencies(tracking_two_process_test tracking_probe TavrelLib)
endif()
