# The shape of the program's code, read from its sources; none of the run-time runs here.
add_executable(layout_tests tests/layout/include_graph_test.cpp)
target_link_libraries(layout_tests PRIVATE GTest::gtest_main)
target_compile_definitions(layout_tests PRIVATE MERIDOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
gtest_discover_tests(layout_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
