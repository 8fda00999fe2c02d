# Project-wide warning flags, applied through the interface target
# deskmora_warnings that every first-party target links.
#
# DESKMORA_WERROR turns every warning into an error. It is off by default so
# that a newer compiler's new warning does not stop someone's local build;
# CI turns it on (scripts/test does when CI is set), so warnings never pile up.
option(DESKMORA_WERROR "Treat compiler warnings as errors" OFF)

add_library(deskmora_warnings INTERFACE)
if(MSVC)
  target_compile_options(deskmora_warnings INTERFACE /W4 /permissive- /utf-8 $<$<BOOL:${DESKMORA_WERROR}>:/WX>)
else()
  # -Wconversion: sizes, ports and pixel values cross between size_t, int,
  # long and unsigned char; a silent narrowing there is a real bug.
  target_compile_options(deskmora_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wpedantic -Wconversion
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>
    $<$<BOOL:${DESKMORA_WERROR}>:-Werror>)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Clang's -Wconversion takes in -Wsign-conversion, GCC's does not; the
    # code is not clean of it yet, and both compilers should agree.
    target_compile_options(deskmora_warnings INTERFACE -Wno-sign-conversion)
  endif()
endif()
