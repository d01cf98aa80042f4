# Tests of the tray service.
tavrel_native_test(service_core_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/service_notify_icon_test.cpp
  LIBS service_core)
