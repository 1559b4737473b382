meridor_test_binary(heap_tests
  tests/heap/heap_fixture.cpp
  tests/heap/object_test.cpp
  tests/heap/collector_test.cpp
)
