# JPEG reading: converting 24-megapixel pictures (made at start-up, never committed) against a
# plain libjpeg decode loop.
find_package(JPEG REQUIRED)
add_executable(bench_jpeg ${CMAKE_CURRENT_SOURCE_DIR}/jpeg_decode.cpp ${PROJECT_SOURCE_DIR}/imaging/tests/jpeg_encode.cpp)
target_include_directories(bench_jpeg PRIVATE ${PROJECT_SOURCE_DIR}/imaging/tests ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(bench_jpeg PRIVATE imaging JPEG::JPEG benchmark::benchmark)
