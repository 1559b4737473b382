meridor_test_binary(clock_tests
  tests/clock/clock_fixture.cpp
  tests/clock/is_valid_time_test.cpp
  tests/clock/set_test.cpp
  tests/clock/tick_test.cpp
  tests/clock/protocol_test.cpp
  tests/clock/invariant_test.cpp
)
