# The scheme index: the platform-free format, and the Win32 build, expansion and look-up.
target_sources(scheme_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SchemeIndexFormat.cpp)
if(WIN32)
  target_sources(scheme_win PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SchemeIndex.cpp)
endif()
