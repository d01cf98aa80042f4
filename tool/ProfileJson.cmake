# The JSON library of the profile reader, nlohmann/json (header-only; Debian's
# nlohmann-json3-dev, vcpkg's nlohmann-json). A native build takes the installed package. The
# cross build must not see the build machine's /usr/include as a whole, so there the library's
# own folder is copied into the build tree and only that copy is on the include path; so is any
# json.hpp given as TAVREL_NLOHMANN_JSON.
add_library(tavrel_json INTERFACE)
if(NOT CMAKE_CROSSCOMPILING AND NOT TAVREL_NLOHMANN_JSON)
  find_package(nlohmann_json 3 CONFIG QUIET)
endif()
if(nlohmann_json_FOUND)
  target_link_libraries(tavrel_json INTERFACE nlohmann_json::nlohmann_json)
  return()
endif()
find_file(TAVREL_NLOHMANN_JSON nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT TAVREL_NLOHMANN_JSON)
  message(FATAL_ERROR "nlohmann/json.hpp not found: scripts/setup installs nlohmann-json3-dev "
                      "(elsewhere: vcpkg install nlohmann-json, or -DTAVREL_NLOHMANN_JSON=.../nlohmann/json.hpp)")
endif()
get_filename_component(tavrel_json_source ${TAVREL_NLOHMANN_JSON} DIRECTORY)
set(tavrel_json_include ${CMAKE_BINARY_DIR}/third_party/json)
file(COPY ${tavrel_json_source} DESTINATION ${tavrel_json_include})
target_include_directories(tavrel_json SYSTEM INTERFACE ${tavrel_json_include})
