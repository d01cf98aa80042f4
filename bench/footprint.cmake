# What the hook library costs each program it is loaded into (run by hand on the Wine desktop):
#   scripts/wine-desktop run build/<dir>/bench/lib_footprint_bench.exe [ROUNDS]
if(WIN32)
  add_executable(lib_footprint_host WIN32 ${CMAKE_CURRENT_LIST_DIR}/lib_footprint_host.cpp)
  target_link_libraries(lib_footprint_host PRIVATE tavrel_options)
  set_target_properties(lib_footprint_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

  # The floor: an empty library, linked with the same options (its link line takes them from
  # the hook library's target).
  add_library(lib_footprint_empty SHARED ${CMAKE_CURRENT_LIST_DIR}/lib_footprint_empty.cpp)
  target_link_libraries(lib_footprint_empty PRIVATE tavrel_options)
  get_target_property(lib_link_options TavrelLib LINK_OPTIONS)
  if(lib_link_options)
    target_link_options(lib_footprint_empty PRIVATE ${lib_link_options})
  endif()
  set_target_properties(lib_footprint_empty PROPERTIES PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

  tavrel_desktop_bench(lib_footprint_bench)
  target_compile_definitions(lib_footprint_bench PRIVATE
    TAVREL_LIB_PATH="$<TARGET_FILE:TavrelLib>"
    TAVREL_HOST_PATH="$<TARGET_FILE:lib_footprint_host>"
    TAVREL_EMPTY_LIB_PATH="$<TARGET_FILE:lib_footprint_empty>"
  )
  add_dependencies(lib_footprint_bench TavrelLib lib_footprint_host lib_footprint_empty)
endif()
