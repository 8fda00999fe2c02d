# bench_tools: the classroom tools windows at full size on the UI thread (a
# 12 x 12 seating-map refresh in place and rebuilt, the history window on a
# 500,000-line log, the attendance window on 60 dates x 40 rows); needs a
# display, so it runs under scripts/with-xvfb.
add_executable(bench_tools ${CMAKE_CURRENT_LIST_DIR}/tools_bench.cpp)
target_link_libraries(bench_tools PRIVATE console_app benchmark::benchmark test_support deskmora_warnings)
