# Scheme editor: its decisions natively; the program itself is driven by the e2e tests.
tavrel_native_test(setup_rules_test SOURCES native/setup_rules_test.cpp LIBS setup_core)
tavrel_native_test(setup_mapping_edits_test SOURCES native/setup_mapping_edits_test.cpp LIBS setup_core)
# The dialog layer under Wine: its own modal loop, text exchange and the file error box's text.
# Its dialogs take the front and the keyboard focus: one at a time with the desktop tests.
tavrel_win_test(setup_dialog_layer_test SOURCES win/setup_dialog_layer_test.cpp
                LIBS setup_win setup_resources DESKTOP TIMEOUT 60)
# The editor's dialogs in this process, where Windows' rules differ from Wine's: a UTF-8 code
# page, the templates' face, the hot-key controls' input method. Its windows take the focus.
tavrel_win_test(setup_text_test SOURCES win/setup_text_test.cpp
                LIBS setup_win setup_resources imm32 DESKTOP TIMEOUT 60)
# Every text of every dialog fits its control, in both languages, with the fonts of the desktop.
tavrel_win_test(setup_dialog_fit_test SOURCES win/setup_dialog_fit_test.cpp
                LIBS setup_win setup_resources DESKTOP TIMEOUT 60)
# The built programs' tables: every text, dialog and menu in both languages alike.
tavrel_win_test(ui_tables_test SOURCES win/ui_tables_test.cpp LIBS scheme_win version)
if(TARGET ui_tables_test)
  add_dependencies(ui_tables_test TavrelSetup TavrelService TavrelLib TavrelScheme
                   ui_tables_fixture)
  target_compile_definitions(ui_tables_test PRIVATE TAVREL_VERSION_TEXT="${PROJECT_VERSION}")
  # Tables that lack twins: the check must fail on them.
  add_library(ui_tables_fixture SHARED ${CMAKE_CURRENT_LIST_DIR}/win/ui_tables_fixture.rc)
  set_target_properties(ui_tables_fixture PROPERTIES PREFIX "" LINKER_LANGUAGE CXX
                        RUNTIME_OUTPUT_DIRECTORY ${TAVREL_TEST_BIN_DIR})
  target_link_options(ui_tables_fixture PRIVATE -nostdlib -Wl,--entry,0)
endif()
