pkg_check_modules(X11_AGENT_BENCH REQUIRED IMPORTED_TARGET x11)
# bench_agent_capture: the X11 agent's capture + Lanczos + JPEG on a
# 1920 x 1080 desktop, beside ffmpeg's x11grab (--ffmpeg N) in the same run.
add_executable(bench_agent_capture ${CMAKE_CURRENT_LIST_DIR}/agent_capture_bench.cpp)
target_link_libraries(bench_agent_capture PRIVATE agent_x11 console_ui PkgConfig::X11_AGENT_BENCH
                      benchmark::benchmark deskmora_warnings)
