# Scheme data: the core natively, the Win32 files under Wine.
tavrel_native_test(scheme_format_test SOURCES native/scheme_format_test.cpp LIBS scheme_core)
tavrel_native_test(scheme_keychord_test SOURCES native/scheme_keychord_test.cpp LIBS scheme_core)
tavrel_native_test(scheme_pathtext_test SOURCES native/scheme_pathtext_test.cpp LIBS scheme_core)
tavrel_win_test(scheme_folder_test SOURCES win/scheme_folder_test.cpp LIBS scheme_win)
tavrel_win_program(scheme_module_probe SOURCES win/scheme_module_probe.cpp LIBS scheme_win)
if(TARGET scheme_folder_test)
  add_dependencies(scheme_folder_test scheme_module_probe)
endif()
tavrel_win_test(scheme_fileview_test SOURCES win/scheme_fileview_test.cpp LIBS scheme_win)
tavrel_win_test(scheme_document_test SOURCES win/scheme_document_test.cpp LIBS scheme_win scheme_texts)
tavrel_win_test(scheme_messagebox_test SOURCES win/scheme_messagebox_test.cpp LIBS scheme_win scheme_texts
                DESKTOP TIMEOUT 60)
tavrel_win_test(scheme_keylayout_test SOURCES win/scheme_keylayout_test.cpp LIBS scheme_win)
