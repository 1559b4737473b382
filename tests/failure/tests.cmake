# A small program on the run-time that the failure tests start as a subprocess and make fail.
add_executable(failure_fixture tests/failure/fixture.cpp)
target_link_libraries(failure_fixture PRIVATE meridor_test_kit)

meridor_test_binary(failure_tests
  tests/failure/report_format_test.cpp
  tests/failure/raw_writer_test.cpp
  tests/failure/console_test.cpp
  tests/failure/failure_run_test.cpp
  tests/failure/program_failure_test.cpp
)
target_compile_definitions(failure_tests PRIVATE
  MERIDOR_PROGRAM="$<TARGET_FILE:meridor>")
add_dependencies(failure_tests failure_fixture meridor)
