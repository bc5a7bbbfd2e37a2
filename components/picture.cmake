# picture: drawing every graphic kind with QPainter (GIF animation, metafile playing), and the
# open-picture dialog with its preview pane and full-size preview.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
add_library(picture STATIC
  picture/draw.cpp
  picture/metafile_player.cpp
  picture/open_picture_dialog.cpp)
target_include_directories(picture PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/picture)
target_link_libraries(picture PUBLIC framework imaging Qt6::Widgets)
zelvora_text_form(picture FORM picture/picture_panel.zfm SYMBOL kPicturePanelForm CLASS TPanel)
zelvora_text_form(picture FORM picture/preview_form.zfm SYMBOL kPreviewForm CLASS TPreviewForm)

zelvora_test(picture_tests
  SOURCES tests/picture_draw_test.cpp tests/open_picture_dialog_test.cpp tests/gif_animation_test.cpp tests/metafile_draw_test.cpp
  LIBS picture qt_test_support Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)

add_executable(zelvora-open-picture picture/open_picture_demo.cpp)
target_link_libraries(zelvora-open-picture PRIVATE picture)
zelvora_x11_test(picture_x11_tests SOURCES tests/open_picture_dialog_x11_test.cpp LIBS picture)
