# Native benchmarks of the .kbs reader and encoder (Google Benchmark), each beside its baseline:
#   cmake --preset bench -B build/<dir> && cmake --build build/<dir> --target scheme_format_bench
if(NOT WIN32 AND benchmark_FOUND)
  add_executable(scheme_format_bench ${CMAKE_CURRENT_LIST_DIR}/scheme_format_bench.cpp)
  target_link_libraries(scheme_format_bench PRIVATE scheme_core tavrel_options benchmark::benchmark)
endif()
