# Key translation and hook control.
target_sources(hooklib_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KeyTranslator.cpp)
