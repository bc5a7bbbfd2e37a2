# Network benchmarks: our socket and HTTP client against plain reads and curl, same run.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_executable(bench_wsocket ${CMAKE_CURRENT_SOURCE_DIR}/bench_wsocket.cpp)
target_link_libraries(bench_wsocket PRIVATE net benchmark::benchmark Qt6::Core)

add_executable(bench_http ${CMAKE_CURRENT_SOURCE_DIR}/bench_http.cpp)
target_link_libraries(bench_http PRIVATE net Qt6::Core)
target_compile_definitions(bench_http PRIVATE
  ZELVORA_SERVERS_SCRIPT="${PROJECT_SOURCE_DIR}/net/tests/servers.py"
  ZELVORA_BENCH_WORK="${CMAKE_BINARY_DIR}/bench-net"
  ZELVORA_FETCH="$<TARGET_FILE:zelvora-fetch>")
add_dependencies(bench_http zelvora-fetch)
