# bench_monitoring_drain: the main window watching a large simulated
# classroom (inside scripts/netns-run, under Xvfb); bench/monitoring_load.sh
# runs it after measuring the console binary's CPU and memory.
add_executable(bench_monitoring_drain ${CMAKE_CURRENT_LIST_DIR}/monitoring_drain.cpp)
target_link_libraries(bench_monitoring_drain PRIVATE console_app agent_sim_launcher deskmora_warnings)

# bench_commands_batch: message batches from the main window to a simulated
# classroom (inside scripts/netns-run, under Xvfb).
add_executable(bench_commands_batch ${CMAKE_CURRENT_LIST_DIR}/commands_batch.cpp)
target_link_libraries(bench_commands_batch PRIVATE console_app agent_sim_launcher deskmora_warnings)
