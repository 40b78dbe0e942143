# qv_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [FILTER gtest-filter] [NO_PCH]
#             [THREADS_MATCHING regex] [PROPERTIES_MATCHING regex property value ...])
# One GoogleTest program per library (or per test file where a program runs apart, as the
# host's session tests do); ctest sees each TEST as its own case and discovers the program
# once. Tests whose name matches THREADS_MATCHING take the labels with "threads" added, so
# `ctest -L threads` runs them under ThreadSanitizer; PROPERTIES_MATCHING sets a test
# property on the tests whose name matches, in triples.
function(qv_add_test)
  cmake_parse_arguments(T "NO_PCH" "NAME;FILTER;THREADS_MATCHING" "SOURCES;LIBS;LABELS;PROPERTIES_MATCHING" ${ARGN})
  if(NOT T_FILTER)
    set(T_FILTER "*")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  # Pictures and files a test leaves for a person to look at, whatever folder it runs in;
  # the sample data the tests read.
  target_compile_definitions(${T_NAME} PRIVATE QV_TEST_OUTPUT="${CMAKE_BINARY_DIR}/test-output"
                             QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT T_NO_PCH)
    qv_precompile_test_headers(${T_NAME} ${T_SOURCES})
  endif()
  # Discovered tests take a single label (a list would split into separate properties), so
  # the labels join into one word; `ctest -L threads` matches it as a regular expression.
  string(REPLACE ";" "-" _labels "${T_LABELS}")
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    TEST_FILTER "${T_FILTER}"
    TEST_LIST ${T_NAME}_TESTS
    PROPERTIES LABELS "${_labels}"
    DISCOVERY_TIMEOUT 60)
  # Properties of some of the discovered tests, set when ctest reads the discovered list.
  set(_script "")
  if(T_THREADS_MATCHING)
    set(_threads_labels ${T_LABELS})
    list(REMOVE_ITEM _threads_labels threads)
    list(APPEND _threads_labels threads)
    string(REPLACE ";" "-" _threads_labels "${_threads_labels}")
    string(APPEND _script "  if(_test MATCHES [==[${T_THREADS_MATCHING}]==])\n"
                          "    set_tests_properties(\"\${_test}\" PROPERTIES LABELS [==[${_threads_labels}]==])\n"
                          "  endif()\n")
  endif()
  list(LENGTH T_PROPERTIES_MATCHING _count)
  set(_at 0)
  while(_at LESS _count)
    math(EXPR _property "${_at} + 1")
    math(EXPR _value "${_at} + 2")
    list(GET T_PROPERTIES_MATCHING ${_at} _regex)
    list(GET T_PROPERTIES_MATCHING ${_property} _name)
    list(GET T_PROPERTIES_MATCHING ${_value} _setting)
    string(APPEND _script "  if(_test MATCHES [==[${_regex}]==])\n"
                          "    set_tests_properties(\"\${_test}\" PROPERTIES ${_name} [==[${_setting}]==])\n"
                          "  endif()\n")
    math(EXPR _at "${_at} + 3")
  endwhile()
  if(_script)
    set(_file "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake")
    file(WRITE "${_file}" "foreach(_test IN LISTS ${T_NAME}_TESTS)\n${_script}endforeach()\n")
    # After the discovered tests' own include file, which this call appended just before.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_file}")
  endif()
endfunction()

# Test programs with several files compile GoogleTest and the standard headers once. A
# program's own headers stay out: each file still names what it uses.
function(qv_precompile_test_headers target)
  list(LENGTH ARGN _sources)
  if(_sources GREATER 3)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <atomic> <cstdint>
                              <cstring> <filesystem> <functional> <map> <memory> <mutex> <set> <string>
                              <thread> <vector>)
  endif()
endfunction()

# qv_add_bench(NAME name SOURCES ... LIBS ...)
function(qv_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${B_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${B_NAME} PRIVATE QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  list(LENGTH B_SOURCES _sources)
  if(_sources GREATER 3)
    target_precompile_headers(${B_NAME} PRIVATE <benchmark/benchmark.h> <algorithm> <cstdint> <functional> <memory>
                              <string> <vector>)
  endif()
endfunction()
