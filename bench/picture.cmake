# The picture layer: previewing a 24-megapixel JPEG in the dialog's pane against its full
# decode; composing GIF frames against ImageMagick's coalescing (Magick++, linked here only);
# the CPU an animating pane uses at the file's own frame rate.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PICTURE_BENCH_MAGICK REQUIRED IMPORTED_TARGET Magick++)
set(picture_bench_anim ${CMAKE_CURRENT_BINARY_DIR}/picture_anim_500.gif)
add_custom_command(OUTPUT ${picture_bench_anim}
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/picture_make_inputs.sh ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/picture_make_inputs.sh
  COMMENT "Making the picture benchmark's animation with ImageMagick")
add_custom_target(picture_bench_inputs DEPENDS ${picture_bench_anim})
add_executable(bench_picture ${CMAKE_CURRENT_SOURCE_DIR}/picture_bench.cpp ${PROJECT_SOURCE_DIR}/imaging/tests/jpeg_encode.cpp)
target_include_directories(bench_picture PRIVATE ${PROJECT_SOURCE_DIR}/imaging/tests ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(bench_picture PRIVATE picture JPEG::JPEG benchmark::benchmark PkgConfig::PICTURE_BENCH_MAGICK)
target_compile_definitions(bench_picture PRIVATE PICTURE_BENCH_ANIMATION="${picture_bench_anim}")
add_dependencies(bench_picture picture_bench_inputs)
