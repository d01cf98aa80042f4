# Key translation and hook control.
tavrel_native_test(keys_translator_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/keys_translator_test.cpp
  LIBS hooklib_core
)
