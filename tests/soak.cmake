# The differential soak: a reproducible sequence of key actions and switches typed on the Wine
# desktop into three probes, compared with a reference model of the replay.
add_library(soak_model STATIC ${CMAKE_CURRENT_LIST_DIR}/soak/soak_model.cpp)
target_include_directories(soak_model PUBLIC ${CMAKE_CURRENT_LIST_DIR}/soak)
target_link_libraries(soak_model PUBLIC scheme_core tavrel_options)

tavrel_native_test(soak_model_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/soak/soak_model_test.cpp
  LIBS soak_model
)

# The run on the Wine desktop; scripts/soak runs it at any length, CTest a short one.
if(WIN32)
  add_executable(soak_test ${CMAKE_CURRENT_LIST_DIR}/soak/soak_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/e2e/keys_desktop.cpp)
  target_include_directories(soak_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/e2e)
  target_link_libraries(soak_test PRIVATE soak_model scheme_core tavrel_options)
  target_compile_definitions(soak_test PRIVATE TAVREL_LIB_PATH="$<TARGET_FILE:TavrelLib>")
  set_target_properties(soak_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TAVREL_TEST_BIN_DIR})
  add_dependencies(soak_test key_probe keys_host TavrelLib)
  # The second run names probe 1 by its file name and gives probe 2 the scheme for "*".
  foreach(seed 1 2)
    set(forms)
    if(seed EQUAL 2)
      set(forms --every-form)
    endif()
    add_test(NAME soak_short_${seed}
      COMMAND soak_test --presses 1000 --switches 100 --seed ${seed} ${forms}
      WORKING_DIRECTORY ${TAVREL_TEST_BIN_DIR})
    set_tests_properties(soak_short_${seed} PROPERTIES RESOURCE_LOCK desktop TIMEOUT 600)
  endforeach()
endif()
