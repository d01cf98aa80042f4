# Scheme data: the core natively, the Win32 files under Wine.
tavrel_native_test(scheme_format_test SOURCES native/scheme_format_test.cpp LIBS scheme_core)
tavrel_native_test(scheme_keychord_test SOURCES native/scheme_keychord_test.cpp LIBS scheme_core)
tavrel_native_test(scheme_pathtext_test SOURCES native/scheme_pathtext_test.cpp LIBS scheme_core)
