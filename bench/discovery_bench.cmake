# bench_discovery: a discovery round against 250 simulated agents (replies
# collected, wall time), and thumbnail-size screen fetches from 40 agents
# through the console's 10-thread pool (fetches per second, CPU per fetch).
# Loopback only: the round goes to 127.255.255.255.
add_executable(bench_discovery ${CMAKE_CURRENT_LIST_DIR}/discovery_bench/discovery_bench.cpp)
target_link_libraries(bench_discovery PRIVATE console_core agent_sim_launcher benchmark::benchmark
  deskmora_warnings)
