# bench_lan_protocol: reading and verifying a discovery reply, signing a
# discovery request, the HTTP headers of a POST. bench/compare_python.sh
# times the same operations in Python.
add_executable(bench_lan_protocol ${CMAKE_CURRENT_LIST_DIR}/lan_protocol_bench.cpp)
target_link_libraries(bench_lan_protocol PRIVATE lan_protocol benchmark::benchmark deskmora_warnings)
