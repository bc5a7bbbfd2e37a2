# executor: TqlxExecutor, the process launcher, over the platform's processes and XDG file
# associations.
add_library(executor STATIC executor/executor.cpp)
target_include_directories(executor PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/executor)
target_link_libraries(executor PUBLIC framework platform)

zelvora_test(executor_tests SOURCES tests/executor_test.cpp LIBS executor qt_test_support
             ENVIRONMENT QT_QPA_PLATFORM=offscreen)
