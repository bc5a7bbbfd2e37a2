# PNG reading through libpng (Debian's libpng-dev): sources and tests of the PNG module.
# imaging/png/decoder.cpp is the only file that uses libpng.
find_package(PNG REQUIRED)
target_sources(imaging PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/png/module.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/png/image.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/png/decoder.cpp)
target_include_directories(imaging PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/png)
target_link_libraries(imaging PRIVATE PNG::PNG)

# Fixtures: tests/data/png/make_fixtures.sh (ImageMagick, optipng and a plain writer of our
# own); the reference is ImageMagick's "convert", run by the tests on the same files.
zelvora_test(png_tests SOURCES tests/png_test.cpp LIBS imaging)
