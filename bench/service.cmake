# The tray service's costs on the Wine desktop (run by hand; see the program's first lines).
if(WIN32)
  add_executable(service_hook_bench ${CMAKE_CURRENT_LIST_DIR}/service_hook_bench.cpp ${TAVREL_SERVICE_RC})
  target_link_libraries(service_hook_bench PRIVATE service_win service_e2e_support psapi tavrel_options)
  # Beside its own copy of the library, whose scheme folder is then bench-bin\Schemes.
  set_target_properties(service_hook_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
  add_custom_command(TARGET service_hook_bench POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:TavrelLib> ${CMAKE_BINARY_DIR}/bench-bin/)
endif()
