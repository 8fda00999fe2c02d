# bench_imaging: an arriving 640 x 360 q50 screen turned into a card picture
# (decode, Lanczos fit, compose), a 1600 x 900 q65 live-view frame, and, when
# a display is there, the UI thread's part (Tk_PhotoPutBlock).
# bench/compare_pillow.sh times the same work with Pillow on the same bytes.
add_executable(bench_imaging ${CMAKE_CURRENT_LIST_DIR}/imaging_bench.cpp)
target_link_libraries(bench_imaging PRIVATE console_ui PkgConfig::TURBOJPEG benchmark::benchmark deskmora_warnings)

# The trial of drawing a whole live frame through an X shared-memory image
# (BM_XShmShowLive), where MIT-SHM's headers are there.
find_package(X11)
if(X11_FOUND AND X11_XShm_FOUND AND NOT WIN32)
  target_compile_definitions(bench_imaging PRIVATE DESKMORA_XSHM_TRIAL)
  target_link_libraries(bench_imaging PRIVATE X11::X11 X11::Xext)
endif()
