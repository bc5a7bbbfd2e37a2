# zelvora_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#              [FIXTURES <fixtures...>] [ENVIRONMENT <VAR=value...>] [WHOLE])
#
# Declares a GoogleTest executable and registers its tests with CTest. Each test case becomes
# one CTest test unless WHOLE is given (then the binary is one test: for programs that cannot
# list their tests without a display or a server). FIXTURES names CTest fixtures the tests
# need (an X server, a SOCKS server, ...); ENVIRONMENT is passed to every test.
function(zelvora_test name)
  if(NOT ZELVORA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ZT "WHOLE" "" "SOURCES;LIBS;LABELS;FIXTURES;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ZT_SOURCES})
  target_link_libraries(${name} PRIVATE ${ZT_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    ZELVORA_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    ZELVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZELVORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(props "")
  if(ZT_LABELS)
    list(APPEND props LABELS "${ZT_LABELS}")
  endif()
  if(ZT_FIXTURES)
    list(APPEND props FIXTURES_REQUIRED "${ZT_FIXTURES}")
  endif()
  if(ZT_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ZT_ENVIRONMENT}")
  endif()
  if(ZT_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    if(props)
      set_tests_properties(${name} PROPERTIES ${props})
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endif()
endfunction()
