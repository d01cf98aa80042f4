# The text form of schemes and the code page it converts with: iconv natively, the ANSI code
# page on Windows.
target_sources(scheme_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SchemeText.cpp)
if(WIN32)
  target_sources(scheme_win PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CodePageWin.cpp)
else()
  target_sources(scheme_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/CodePageIconv.cpp)
endif()
