# Changing the preview's border style (window re-created, shape re-applied) against one
# SetWindowRgn of the same 100 000-rectangle region.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_PREVIEW_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(bench_preview_border ${CMAKE_CURRENT_SOURCE_DIR}/preview_border_bench.cpp)
target_link_libraries(bench_preview_border PRIVATE preview_forms benchmark::benchmark PkgConfig::BENCH_PREVIEW_XCB)
