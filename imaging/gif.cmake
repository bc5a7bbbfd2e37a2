# GIF reading: sources and tests of the GIF module.
target_sources(imaging PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gif/module.cpp)
