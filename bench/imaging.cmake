# Picture-loading benchmarks: BMP against Qt's reader; peak memory of zelvora-rgn; its batch mode.
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(bench_bmp ${CMAKE_CURRENT_SOURCE_DIR}/bmp_bench.cpp)
target_link_libraries(bench_bmp PRIVATE imaging benchmark::benchmark Qt6::Gui)

add_executable(bench_rgn_memory ${CMAKE_CURRENT_SOURCE_DIR}/rgn_memory_bench.cpp)
target_link_libraries(bench_rgn_memory PRIVATE imaging benchmark::benchmark)
target_compile_definitions(bench_rgn_memory PRIVATE ZELVORA_RGN_TOOL="$<TARGET_FILE:zelvora-rgn>")
add_dependencies(bench_rgn_memory zelvora-rgn)

add_executable(bench_rgn_batch ${CMAKE_CURRENT_SOURCE_DIR}/rgn_batch_bench.cpp)
target_link_libraries(bench_rgn_batch PRIVATE imaging benchmark::benchmark)
target_compile_definitions(bench_rgn_batch PRIVATE ZELVORA_RGN_TOOL="$<TARGET_FILE:zelvora-rgn>")
add_dependencies(bench_rgn_batch zelvora-rgn)
