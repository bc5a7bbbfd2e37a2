# newversion: the New Version window and the proxy settings dialog over the widget-free check
# in net/ (net/ itself never links Qt Widgets).
add_library(newversion STATIC newversion/newversion_form.cpp)
target_include_directories(newversion PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/newversion)
target_link_libraries(newversion PUBLIC executor net framework)
zelvora_text_form(newversion FORM newversion/newversion.zfm SYMBOL kNewVersionForm CLASS TNewVersionForm)
zelvora_text_form(newversion FORM newversion/proxy_settings.zfm SYMBOL kEditProxySettingsForm CLASS TEditProxySettingsForm)

# zelvora-newversion: the window on its own, for trying a product-information server by hand
# and for screenshots.
add_executable(zelvora-newversion newversion/main.cpp)
target_link_libraries(zelvora-newversion PRIVATE newversion)

zelvora_test(newversion_form_tests SOURCES tests/newversion_form_test.cpp LIBS newversion net_test_support qt_test_support
             FIXTURES net_servers WHOLE
             ENVIRONMENT QT_QPA_PLATFORM=offscreen ZELVORA_NET_SERVERS=${CMAKE_BINARY_DIR}/net-servers)
if(TARGET newversion_form_tests)
  target_compile_definitions(newversion_form_tests PRIVATE ZELVORA_PRODUCTINFO="$<TARGET_FILE:zelvora-productinfo>")
  add_dependencies(newversion_form_tests zelvora-productinfo)
endif()
