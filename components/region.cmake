# The region components: the resource stream stored in a form, the region attachment that
# shapes a form's window from it, and the hover-aware image control.
add_library(components STATIC
  resource_inline.cpp
  region_inline.cpp
  extended_image.cpp
  classes.cpp)
target_include_directories(components PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(components PUBLIC framework region_engine)

zelvora_test(components_tests
  SOURCES tests/resource_inline_test.cpp tests/region_inline_test.cpp tests/extended_image_test.cpp
  LIBS components qt_test_support
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
zelvora_x11_test(components_x11_tests SOURCES tests/region_inline_x11_test.cpp LIBS components)
