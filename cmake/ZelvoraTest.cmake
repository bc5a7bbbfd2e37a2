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
  # Property values that are lists keep their items together (escaped separators) for
  # set_tests_properties. gtest_discover_tests loses such lists on the way to the tests it
  # registers, so a discovered test program takes one label, fixture and variable at most.
  foreach(variable ZT_LABELS ZT_FIXTURES ZT_ENVIRONMENT)
    list(LENGTH ${variable} count)
    if(NOT ZT_WHOLE AND count GREATER 1)
      message(FATAL_ERROR "zelvora_test(${name}): give one item in ${variable}, or register the program WHOLE")
    endif()
  endforeach()
  set(props "")
  foreach(pair "LABELS;ZT_LABELS" "FIXTURES_REQUIRED;ZT_FIXTURES" "ENVIRONMENT;ZT_ENVIRONMENT")
    list(GET pair 0 property)
    list(GET pair 1 variable)
    if(${variable})
      string(REPLACE ";" "\\;" value "${${variable}}")
      list(APPEND props ${property} "${value}")
    endif()
  endforeach()
  if(ZT_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    if(props)
      set_tests_properties(${name} PROPERTIES ${props})
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endif()
endfunction()
