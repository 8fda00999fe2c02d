# bench_live_frames: a live view's frames on the worker (decode and Lanczos to
# the picture area) and on the UI thread (the photo put); with
# bench/compare_live_frames.sh beside Pillow on the same bytes.
add_executable(bench_live_frames ${CMAKE_CURRENT_LIST_DIR}/live_frames_bench.cpp)
target_link_libraries(bench_live_frames PRIVATE console_ui PkgConfig::TURBOJPEG benchmark::benchmark deskmora_warnings)

# bench_live_view_session: frames per second per preset against a simulated
# agent, and the input latency while 40 computers are monitored (inside
# scripts/netns-run, under Xvfb).
add_executable(bench_live_view_session ${CMAKE_CURRENT_LIST_DIR}/live_view_session.cpp)
target_link_libraries(bench_live_view_session PRIVATE console_app agent_sim_launcher PkgConfig::TURBOJPEG
                      deskmora_warnings)

# bench_held_control_requests: discovery, thumbnails, live frames and a
# message to the room while ten live views wait 50 s for their students'
# consent (inside scripts/netns-run, under Xvfb).
add_executable(bench_held_control_requests ${CMAKE_CURRENT_LIST_DIR}/held_control_requests.cpp)
target_link_libraries(bench_held_control_requests PRIVATE console_app agent_sim_launcher deskmora_warnings)
