meridor_test_binary(runtime_tests
  tests/runtime/test_classes.cpp
  tests/runtime/routine_test.cpp
)
