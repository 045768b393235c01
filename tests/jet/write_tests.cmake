# Tests of the one write (emptying a table): corpus expectations with the
# oracle readers, refusals, failed writes and killed processes.
configure_file(${CMAKE_SOURCE_DIR}/tests/oracle/row_counts.mjs ${CMAKE_BINARY_DIR}/oracle/row_counts.mjs COPYONLY)

add_executable(jet_write_tests
  corpus.cpp
  crash_safety_test.cpp
  empty_table_errors_test.cpp
  empty_table_test.cpp
  faulty_env.cpp
  index_walk.cpp
  oracles.cpp
  partial_delete_test.cpp
  recovery_test.cpp
)
target_link_libraries(jet_write_tests PRIVATE jettool_lib jet GTest::gtest GTest::gtest_main
                                              nlohmann_json::nlohmann_json test_support project_warnings)
target_compile_definitions(jet_write_tests PRIVATE
  MDB_CORPUS_DIR="${MDB_CORPUS_DIR}"
  MDB_ORACLE_DIR="${CMAKE_BINARY_DIR}/oracle"
  JETTOOL_PATH="$<TARGET_FILE:jettool>")
add_dependencies(jet_write_tests jettool)
gtest_discover_tests(jet_write_tests PROPERTIES TIMEOUT 600)
