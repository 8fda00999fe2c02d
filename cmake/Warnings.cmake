# Project-wide warning flags, applied through the interface target
# deskmora_warnings that every first-party target links.
add_library(deskmora_warnings INTERFACE)
if(MSVC)
  target_compile_options(deskmora_warnings INTERFACE /W4 /permissive- /utf-8)
else()
  target_compile_options(deskmora_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wpedantic
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
endif()
