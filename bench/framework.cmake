# Applying a region to a form (bytes to shape on the X server) against QRegion + setMask.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(bench_shape_apply ${CMAKE_CURRENT_SOURCE_DIR}/shape_apply_bench.cpp)
target_link_libraries(bench_shape_apply PRIVATE components benchmark::benchmark PkgConfig::BENCH_XCB)
