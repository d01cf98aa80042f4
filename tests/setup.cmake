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
# Every text of every dialog fits its control, in every language, with the fonts of the desktop.
tavrel_win_test(setup_dialog_fit_test SOURCES win/setup_dialog_fit_test.cpp
                LIBS setup_win setup_resources DESKTOP TIMEOUT 60)
# The built programs' tables: every text, dialog and menu in every language as in English; and
# fixture tables of its own, whose faults it must name.
tavrel_win_test(ui_tables_test SOURCES win/ui_tables_test.cpp win/ui_tables_fixture.rc
                LIBS scheme_win version)
if(TARGET ui_tables_test)
  add_dependencies(ui_tables_test TavrelSetup TavrelService TavrelLib TavrelScheme)
  target_compile_definitions(ui_tables_test PRIVATE TAVREL_VERSION_TEXT="${PROJECT_VERSION}")
endif()
