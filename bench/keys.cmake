# Key translation benchmarks.
#   native (Google Benchmark): cmake --preset bench -B build/<dir> && cmake --build build/<dir>
#     --target keys_translator_bench
#   Win32, by hand on the Wine desktop: scripts/wine-desktop run build/<dir>/bench/keys_latency_bench.exe
if(NOT WIN32 AND benchmark_FOUND)
  add_executable(keys_translator_bench ${CMAKE_CURRENT_LIST_DIR}/keys_translator_bench.cpp)
  target_link_libraries(keys_translator_bench PRIVATE hooklib_core tavrel_options benchmark::benchmark)
endif()

if(WIN32)
  tavrel_desktop_bench(keys_latency_bench)
  target_compile_definitions(keys_latency_bench PRIVATE
    TAVREL_LIB_PATH="$<TARGET_FILE:TavrelLib>"
    TAVREL_PROBE_PATH="$<TARGET_FILE:key_probe>"
  )
  add_dependencies(keys_latency_bench TavrelLib key_probe)
endif()
