# JPEG reading through libjpeg (libjpeg-turbo's libjpeg 6.2 interface, libjpeg62-turbo-dev):
# sources and tests of the JPEG module. imaging/jpeg/decoder.cpp is the only file that uses
# libjpeg.
find_package(JPEG REQUIRED)
if(NOT JPEG_VERSION EQUAL 62)
  message(FATAL_ERROR "the JPEG reader needs libjpeg-turbo's libjpeg 6.2 interface; found ${JPEG_VERSION} in ${JPEG_INCLUDE_DIRS}")
endif()
target_sources(imaging PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/jpeg/module.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/jpeg/image.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/jpeg/decoder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/jpeg/eighth.cpp)
target_include_directories(imaging PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/jpeg)
target_link_libraries(imaging PRIVATE JPEG::JPEG)

# Fixtures: tests/data/jpeg/make_fixtures.sh. The reference decoder djpeg comes with
# libjpeg-turbo-progs.
zelvora_test(jpeg_tests
  SOURCES tests/jpeg_image_test.cpp tests/jpeg_decode_test.cpp tests/jpeg_encode.cpp
  LIBS imaging JPEG::JPEG)
