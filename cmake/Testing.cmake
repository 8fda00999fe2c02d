# deskmora_add_test(NAME <exe> LABEL unit|gui|e2e SOURCES ... LIBS ... [TIMEOUT s] [WINDOW_MANAGER])
#
# One GoogleTest executable; every TEST() in it becomes a CTest case that
# carries the label, so `ctest -L unit` and friends select by kind. The gui
# and e2e cases each run under scripts/with-xvfb, with a window manager on
# its server for a program that says WINDOW_MANAGER.
include(GoogleTest)
function(deskmora_add_test)
  cmake_parse_arguments(T "WINDOW_MANAGER" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main deskmora_warnings)
  target_compile_definitions(${T_NAME} PRIVATE
    DESKMORA_BUILD_DIR="${CMAKE_BINARY_DIR}"
    DESKMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Every window and end-to-end case runs on an X server of its own, so no
  # case can cover another's window, take its focus or its grabs, or see
  # its pixels when CTest runs them side by side.
  if(T_LABEL MATCHES "^(gui|e2e)$" AND NOT CMAKE_CROSSCOMPILING)
    set(emulator ${PROJECT_SOURCE_DIR}/scripts/with-xvfb)
    if(T_WINDOW_MANAGER)
      list(APPEND emulator --window-manager)
    endif()
    set_property(TARGET ${T_NAME} PROPERTY CROSSCOMPILING_EMULATOR "${emulator}")
  endif()
  # Parameterised cases are named by their generators; without
  # NO_PRETTY_VALUES CTest would append each parameter's printed value to the
  # name as well.
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES)
endfunction()
