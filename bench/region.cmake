# Region engine and scanner benchmarks; pixman is the reference (benchmark-only dependency).
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)

add_executable(bench_scanner ${CMAKE_CURRENT_SOURCE_DIR}/scanner_bench.cpp)
target_link_libraries(bench_scanner PRIVATE region benchmark::benchmark PkgConfig::PIXMAN)

add_executable(bench_region_ops ${CMAKE_CURRENT_SOURCE_DIR}/region_ops_bench.cpp)
target_link_libraries(bench_region_ops PRIVATE region benchmark::benchmark PkgConfig::PIXMAN)
