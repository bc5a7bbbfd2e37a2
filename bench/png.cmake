# PNG loading: a 4096 x 4096 RGBA picture (made at start-up, never committed) read into a
# TPNGImage, against libpng's own simplified reading (png_image_finish_read) into a buffer.
find_package(PNG REQUIRED)
add_executable(bench_png ${CMAKE_CURRENT_SOURCE_DIR}/png_decode.cpp)
target_include_directories(bench_png PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(bench_png PRIVATE imaging PNG::PNG benchmark::benchmark)
