meridor_test_binary(runtime_tests
  tests/runtime/routine_test.cpp
  tests/runtime/record_stack_test.cpp
  tests/runtime/local_stack_test.cpp
  tests/runtime/invariants_test.cpp
  tests/runtime/unwinding_test.cpp
  tests/runtime/quiet_routines_test.cpp
  tests/runtime/signal_resume_test.cpp
)

# The same protocol over a first local_stack chunk smaller than the later ones.
meridor_test_binary(runtime_small_first_chunk_tests
  tests/runtime/small_first_chunk_test.cpp
)
