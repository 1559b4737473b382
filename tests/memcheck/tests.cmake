# The program linked with the C library shared, for memcheck alone: valgrind takes over the
# allocator of a program that loads the C library, never of one that has it linked in, as the
# program that ships has. The same library of the program's code, compiled the same way.
if(NOT MERIDOR_SANITIZE)
  add_executable(meridor_memcheck app/main.cpp)
  target_compile_options(meridor_memcheck PRIVATE ${MERIDOR_PROGRAM_OPTIONS})
  target_link_libraries(meridor_memcheck PRIVATE meridor_core)
  target_link_options(meridor_memcheck PRIVATE -static-libstdc++ -static-libgcc -no-pie)
endif()
