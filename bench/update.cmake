# The New Version window's download: a 256 MiB release through Fetch into a file against
# `curl --http1.0 -o` from the same nginx, and the growth of the peak resident memory.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_executable(bench_download ${CMAKE_CURRENT_SOURCE_DIR}/bench_download.cpp)
target_link_libraries(bench_download PRIVATE net benchmark::benchmark Qt6::Core)
target_compile_definitions(bench_download PRIVATE
  ZELVORA_SERVERS_SCRIPT="${PROJECT_SOURCE_DIR}/net/tests/servers.py"
  ZELVORA_BENCH_WORK="${CMAKE_BINARY_DIR}/bench-download")
