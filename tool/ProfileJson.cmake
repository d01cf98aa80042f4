# The JSON library of the profile reader, nlohmann/json (Debian's nlohmann-json3-dev,
# header-only). The cross build must not see /usr/include as a whole, so the library's own
# folder is copied into the build tree and only that copy is on the include path.
find_file(TAVREL_NLOHMANN_JSON nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT TAVREL_NLOHMANN_JSON)
  message(FATAL_ERROR "nlohmann/json.hpp not found: scripts/setup installs nlohmann-json3-dev")
endif()
get_filename_component(tavrel_json_source ${TAVREL_NLOHMANN_JSON} DIRECTORY)
set(tavrel_json_include ${CMAKE_BINARY_DIR}/third_party/json)
file(COPY ${tavrel_json_source} DESTINATION ${tavrel_json_include})
add_library(tavrel_json INTERFACE)
target_include_directories(tavrel_json SYSTEM INTERFACE ${tavrel_json_include})
