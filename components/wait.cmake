# wait: the countdown control the socket's blocking operations show while they wait.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(wait STATIC wait/wait.cpp)
target_include_directories(wait PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/wait)
target_link_libraries(wait PUBLIC net Qt6::Widgets)

zelvora_test(wait_tests SOURCES tests/wait_test.cpp LIBS wait ENVIRONMENT QT_QPA_PLATFORM=offscreen)
