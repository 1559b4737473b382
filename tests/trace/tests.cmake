# The program's own build traced from outside. The sanitizer build's program is not the one that
# ships, so only the plain build has these tests.
if(NOT MERIDOR_SANITIZE)
  meridor_test_binary(trace_tests
    tests/trace/elf_symbols.cpp
    tests/trace/tracee.cpp
    tests/trace/program_view.cpp
    tests/trace/make_run.cpp
    tests/trace/expected_report.cpp
    tests/trace/trace_test.cpp)
  target_compile_definitions(trace_tests PRIVATE MERIDOR_PROGRAM="$<TARGET_FILE:meridor>")
  # The tracer runs none of the run-time in its own process, and reports its own errors by
  # exception.
  set_target_properties(trace_tests PROPERTIES MERIDOR_OWN_OPTIONS ON)
  add_dependencies(trace_tests meridor)
endif()
