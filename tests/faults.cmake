# Faults while the system runs: damaged files, a folder that goes away, saves in a row.
if(WIN32)
  tavrel_win_test(faults_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/fault_e2e_test.cpp
    LIBS service_e2e_support scheme_win scheme_core
    DESKTOP TIMEOUT 600
  )
  target_include_directories(faults_e2e_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/e2e)
  target_compile_definitions(faults_e2e_test PRIVATE TAVREL_LIB_PATH="$<TARGET_FILE:TavrelLib>")
  add_dependencies(faults_e2e_test key_probe keys_host TavrelLib TavrelService)
endif()
