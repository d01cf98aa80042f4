# Compile options shared by every target of the project.
add_library(tavrel_options INTERFACE)
target_compile_features(tavrel_options INTERFACE cxx_std_20)

if(MSVC)
  target_compile_options(tavrel_options INTERFACE /W4 /utf-8 /permissive-)
  target_compile_definitions(tavrel_options INTERFACE _CRT_SECURE_NO_WARNINGS NOMINMAX WIN32_LEAN_AND_MEAN)
else()
  target_compile_options(tavrel_options INTERFACE -Wall -Wextra -Wshadow)
  if(TAVREL_WERROR)
    target_compile_options(tavrel_options INTERFACE -Werror)
  endif()
endif()

if(WIN32)
  target_compile_definitions(tavrel_options INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601 WINVER=0x0601)
  if(MINGW)
    # The deliverables import no DLL but Windows' own: the C++ runtime is linked in.
    target_link_options(tavrel_options INTERFACE -static -static-libgcc -static-libstdc++)
  endif()
endif()

if(TAVREL_SANITIZE)
  target_compile_options(tavrel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(tavrel_options INTERFACE -fsanitize=address,undefined)
endif()
