# Tests of the one write (emptying a table): corpus expectations with the
# oracle readers, refusals, failed writes and killed processes.
configure_file(${CMAKE_SOURCE_DIR}/tests/oracle/row_counts.mjs ${CMAKE_BINARY_DIR}/oracle/row_counts.mjs COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/tests/oracle/ace_columns.mjs ${CMAKE_BINARY_DIR}/oracle/ace_columns.mjs COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/tests/oracle/table_counts.mjs ${CMAKE_BINARY_DIR}/oracle/table_counts.mjs COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/tests/oracle/dump_values.mjs ${CMAKE_BINARY_DIR}/oracle/dump_values.mjs COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/tests/oracle/table_rows.mjs ${CMAKE_BINARY_DIR}/oracle/table_rows.mjs COPYONLY)

add_executable(jet_write_tests
  ace_fixture_test.cpp
  ace_freed_pages_test.cpp
  catalog_names_test.cpp
  ace_sort_order_test.cpp
  built_file_test.cpp
  busy_readers_test.cpp
  corpus.cpp
  crash_points.cpp
  crash_safety_test.cpp
  empty_table_errors_test.cpp
  empty_table_test.cpp
  faulty_env.cpp
  index_page_test.cpp
  emptying_faults_test.cpp
  fixture_emptying_test.cpp
  free_map_growth_test.cpp
  freed_pages_test.cpp
  fixture_expect.cpp
  fixture_keys_test.cpp
  fixture_readback_test.cpp
  flat_tables.cpp
  hard_limits_test.cpp
  index_walk.cpp
  integrity_check_test.cpp
  integrity_faults_test.cpp
  interleaved_layout_test.cpp
  journal_damage_test.cpp
  journal_names_test.cpp
  oracles.cpp
  overflow_keep_test.cpp
  parallel_rows_test.cpp
  partial_bench_test.cpp
  partial_delete_test.cpp
  pending_write_test.cpp
  row_bytes.cpp
  shared_reads_test.cpp
  table_usage.cpp
  recovery_test.cpp
  whole_cascade_test.cpp
  wipe_pages_test.cpp
)
target_link_libraries(jet_write_tests PRIVATE jettool_lib engine jet GTest::gtest GTest::gtest_main
                                              nlohmann_json::nlohmann_json test_support fixture_builder project_warnings)
target_compile_definitions(jet_write_tests PRIVATE
  MDB_CORPUS_DIR="${MDB_CORPUS_DIR}"
  MDB_ORACLE_DIR="${CMAKE_BINARY_DIR}/oracle"
  JETTOOL_PATH="$<TARGET_FILE:jettool>")
add_dependencies(jet_write_tests jettool)
# The timeout only guards against a hang. A target of the crash table empties
# its file once for every write and sync step, each with real syncs: under the
# sanitizers, on a slow disk, the largest take around ten minutes.
gtest_discover_tests(jet_write_tests NO_PRETTY_VALUES DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 1200)
