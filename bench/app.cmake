# The program's own costs: opening a large picture (peak memory), the status bar's progress
# during a scan, painting the image control; and the start-up until the splash is mapped,
# against a minimal Qt program under the same Xvfb.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(bench_app ${CMAKE_CURRENT_SOURCE_DIR}/app_bench.cpp)
target_link_libraries(bench_app PRIVATE zelvora_app benchmark::benchmark)

find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_APP_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(startup_reference_window ${CMAKE_CURRENT_SOURCE_DIR}/startup_reference_window.cpp)
target_link_libraries(startup_reference_window PRIVATE Qt6::Widgets)
add_executable(bench_startup ${CMAKE_CURRENT_SOURCE_DIR}/startup_bench.cpp)
target_link_libraries(bench_startup PRIVATE net region benchmark::benchmark Qt6::Widgets PkgConfig::BENCH_APP_XCB)
target_compile_definitions(bench_startup PRIVATE
  ZELVORA_PROGRAM="$<TARGET_FILE:zelvora>"
  ZELVORA_REFERENCE_WINDOW="$<TARGET_FILE:startup_reference_window>")
add_dependencies(bench_startup zelvora startup_reference_window)
