# The scheme tool: the text form and the checks natively; the real TavrelScheme.exe under Wine.
tavrel_native_test(cli_text_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native/cli_text_test.cpp
  LIBS tool_core)
