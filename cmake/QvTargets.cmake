# qv_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest program per library area; ctest sees each TEST as its own case.
function(qv_add_test)
  cmake_parse_arguments(T "" "NAME;FILTER" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_FILTER)
    set(T_FILTER "*")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  # Pictures and files a test leaves for a person to look at, whatever folder it runs in.
  target_compile_definitions(${T_NAME} PRIVATE QV_TEST_OUTPUT="${CMAKE_BINARY_DIR}/test-output")
  # Discovered tests take a single label (a list would split into separate properties), so
  # the labels join into one word; `ctest -L threads` matches it as a regular expression.
  string(REPLACE ";" "-" _labels "${T_LABELS}")
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    TEST_FILTER "${T_FILTER}"
    PROPERTIES LABELS "${_labels}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# qv_add_bench(NAME name SOURCES ... LIBS ...)
function(qv_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${B_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
