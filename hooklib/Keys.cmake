# Key translation and hook control.
target_sources(hooklib_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KeyTranslator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SchemeLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HookWatchdog.cpp
)

if(WIN32 AND TARGET TavrelLib)
  target_sources(TavrelLib PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/KeyboardHook.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HookControl.cpp
  )
endif()
