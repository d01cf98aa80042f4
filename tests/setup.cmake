# Scheme editor: its decisions natively; the program itself is driven by the e2e tests.
tavrel_native_test(setup_rules_test SOURCES native/setup_rules_test.cpp LIBS setup_core)
