# JPEG reading: sources and tests of the JPEG module.
target_sources(imaging PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/jpeg/module.cpp)
