# Network benchmarks: our socket and HTTP client against plain reads and curl, same run.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_executable(bench_wsocket ${CMAKE_CURRENT_SOURCE_DIR}/bench_wsocket.cpp)
target_link_libraries(bench_wsocket PRIVATE net benchmark::benchmark Qt6::Core)
