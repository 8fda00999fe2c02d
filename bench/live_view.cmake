# bench_live_frames: a live view's frames on the worker (decode and Lanczos to
# the picture area) and on the UI thread (the photo put); with
# bench/compare_live_frames.sh beside Pillow on the same bytes.
add_executable(bench_live_frames ${CMAKE_CURRENT_LIST_DIR}/live_frames_bench.cpp)
target_link_libraries(bench_live_frames PRIVATE console_ui PkgConfig::TURBOJPEG benchmark::benchmark deskmora_warnings)
