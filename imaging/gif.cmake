# GIF reading: the GIFImage module (TGIFImage), its tests and fixtures.
target_sources(imaging PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/gif/module.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gif/gifimage.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gif/lzw.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gif/reader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gif/render.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gif/animate.cpp)
target_include_directories(imaging PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/gif)
# Animation painters may run in threads of their own.
find_package(Threads REQUIRED)
target_link_libraries(imaging PUBLIC Threads::Threads)
target_include_directories(imaging PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

zelvora_test(gif_tests
  SOURCES tests/gif_reading_test.cpp tests/gif_conversion_test.cpp tests/gif_reference_test.cpp
  LIBS imaging)
