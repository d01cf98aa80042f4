# The index look-up's own work natively (Google Benchmark):
#   cmake --preset bench -B build/<dir> && cmake --build build/<dir> --target tracking_index_bench
if(NOT WIN32 AND benchmark_FOUND)
  add_executable(tracking_index_bench ${CMAKE_CURRENT_LIST_DIR}/tracking_index_bench.cpp)
  target_link_libraries(tracking_index_bench PRIVATE scheme_core tavrel_options benchmark::benchmark)
endif()

# Win32 benchmarks of the scheme index, run by hand under Wine:
#   scripts/wine-desktop run build/<dir>/bench/tracking_find_bench.exe
if(WIN32)
  foreach(b tracking_find_bench tracking_rebuild_bench)
    add_executable(${b} ${CMAKE_CURRENT_LIST_DIR}/${b}.cpp)
    target_link_libraries(${b} PRIVATE scheme_win tavrel_options)
    set_target_properties(${b} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endif()

# One activation step in a host process for each form of application path, with the library's
# tracking files compiled in (as the activation test does).
if(WIN32)
  add_executable(tracking_activation_bench ${CMAKE_CURRENT_LIST_DIR}/tracking_activation_bench.cpp
    ${PROJECT_SOURCE_DIR}/hooklib/win/LibState.cpp
    ${PROJECT_SOURCE_DIR}/hooklib/win/SchemeCopy.cpp
    ${PROJECT_SOURCE_DIR}/hooklib/win/AppTracking.cpp)
  target_compile_definitions(tracking_activation_bench PRIVATE TAVREL_BUILDING_LIB)
  target_link_libraries(tracking_activation_bench PRIVATE hooklib_core hooklib_process scheme_win tavrel_options)
  set_target_properties(tracking_activation_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endif()
