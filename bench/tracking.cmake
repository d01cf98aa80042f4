# Win32 benchmarks of the scheme index, run by hand under Wine:
#   scripts/wine-desktop run build/<dir>/bench/tracking_find_bench.exe
if(WIN32)
  foreach(b tracking_find_bench tracking_rebuild_bench)
    add_executable(${b} ${CMAKE_CURRENT_LIST_DIR}/${b}.cpp)
    target_link_libraries(${b} PRIVATE scheme_win tavrel_options)
    set_target_properties(${b} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endif()
