# bench_gif: decoding whole GIF files (every frame to index rows) by TGIFImage against
# giflib's DGifSlurp in the same run. giflib is linked here only, as the reference.
find_package(GIF REQUIRED)
set(gif_bench_inputs ${CMAKE_CURRENT_BINARY_DIR}/gif_photo.gif ${CMAKE_CURRENT_BINARY_DIR}/gif_anim.gif)
add_custom_command(OUTPUT ${gif_bench_inputs}
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/gif_make_inputs.sh ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gif_make_inputs.sh
  COMMENT "Making the GIF benchmark inputs with ImageMagick")
add_custom_target(gif_bench_inputs DEPENDS ${gif_bench_inputs})
add_executable(bench_gif ${CMAKE_CURRENT_SOURCE_DIR}/gif_decode.cpp)
target_link_libraries(bench_gif PRIVATE imaging benchmark::benchmark GIF::GIF)
target_compile_definitions(bench_gif PRIVATE GIF_BENCH_INPUTS="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(bench_gif gif_bench_inputs)
