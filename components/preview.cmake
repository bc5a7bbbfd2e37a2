# The preview window and its tool window, with their text forms.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_library(preview_forms STATIC preview.cpp)
target_link_libraries(preview_forms PUBLIC components region)
zelvora_text_form(preview_forms FORM region_preview.zfm CLASS TRegionPreviewForm SYMBOL kRegionPreviewForm)
zelvora_text_form(preview_forms FORM preview_tool_window.zfm CLASS TPreviewToolWindowForm SYMBOL kPreviewToolWindowForm)

zelvora_test(preview_tests SOURCES tests/preview_test.cpp
  LIBS preview_forms qt_test_support Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
zelvora_x11_test(preview_x11_tests SOURCES tests/preview_x11_test.cpp LIBS preview_forms)
