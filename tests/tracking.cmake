# Tests of the scheme index, the shared block and application tracking.
tavrel_native_test(tracking_index_format_test
  SOURCES native/tracking_index_format_test.cpp
  LIBS scheme_core)
tavrel_native_test(tracking_shared_state_test
  SOURCES native/tracking_shared_state_test.cpp
  LIBS hooklib_core)
