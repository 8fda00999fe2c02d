# bench_storage: recording attendance and saving a full classroom document;
# reading the latest activity-log entries of a 500,000-line log, beside
# reading the whole file.
add_executable(bench_storage ${CMAKE_CURRENT_LIST_DIR}/storage_bench.cpp)
target_link_libraries(bench_storage PRIVATE console_core benchmark::benchmark test_support deskmora_warnings)
