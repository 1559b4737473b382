add_executable(probed_meridor tests/app/probed_meridor.cpp)
target_link_libraries(probed_meridor PRIVATE meridor_test_kit)

meridor_test_binary(app_tests tests/app/program_test.cpp tests/app/make_test.cpp tests/app/allocation_sweep_test.cpp)
target_compile_definitions(app_tests PRIVATE
  MERIDOR_PROGRAM="$<TARGET_FILE:meridor>"
  MERIDOR_PROBED_PROGRAM="$<TARGET_FILE:probed_meridor>")
add_dependencies(app_tests meridor probed_meridor)
