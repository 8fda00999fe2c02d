# bench_monitoring_drain: the main window watching a large simulated
# classroom (inside scripts/netns-run, under Xvfb); bench/monitoring_load.sh
# runs it after measuring the console binary's CPU and memory.
add_executable(bench_monitoring_drain ${CMAKE_CURRENT_LIST_DIR}/monitoring_drain.cpp)
target_link_libraries(bench_monitoring_drain PRIVATE console_app agent_sim_launcher deskmora_warnings)

# bench_commands_batch: message batches from the main window to a simulated
# classroom (inside scripts/netns-run, under Xvfb).
add_executable(bench_commands_batch ${CMAKE_CURRENT_LIST_DIR}/commands_batch.cpp)
target_link_libraries(bench_commands_batch PRIVATE console_app agent_sim_launcher deskmora_warnings)

# bench_open_result_box: discovery, thumbnails and the summary while a
# batch's result box stays open (inside scripts/netns-run, under Xvfb).
add_executable(bench_open_result_box ${CMAKE_CURRENT_LIST_DIR}/open_result_box.cpp)
target_link_libraries(bench_open_result_box PRIVATE console_app agent_sim_launcher deskmora_warnings)

# bench_closing: the console binary closed during a batch to computers that
# hold the command, and ended by SIGTERM while it holds a remote-control
# session (inside scripts/netns-run, under Xvfb).
add_executable(bench_closing ${CMAKE_CURRENT_LIST_DIR}/closing.cpp)
target_link_libraries(bench_closing PRIVATE console_app agent_sim_launcher test_support deskmora_warnings)
target_compile_definitions(bench_closing PRIVATE DESKMORA_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(bench_closing deskmora deskmora-agent-sim)

# bench_room_layout: the "ทั้งห้อง" layout of 40 cards after a resize, on the
# UI thread (under Xvfb).
add_executable(bench_room_layout ${CMAKE_CURRENT_LIST_DIR}/room_layout_bench.cpp)
target_link_libraries(bench_room_layout PRIVATE console_app benchmark::benchmark test_support deskmora_warnings)

# bench_protocol_floor: what any client of a still room must do (a new TCP
# connection, a signed request and a checked picture per computer every 2 s,
# a verified discovery round every 4 s) on one thread with plain sockets;
# bench/monitoring_load.sh runs it with LOAD_FLOOR=1 beside the console.
add_executable(bench_protocol_floor ${CMAKE_CURRENT_LIST_DIR}/protocol_floor.cpp)
target_link_libraries(bench_protocol_floor PRIVATE console_app agent_sim_launcher deskmora_warnings)
