// Runs one program and prints the most memory it held, in KiB. A process's peak counts the memory
// of the process that it was before it started the program, so the benchmark, which is large,
// measures through this small launcher: what it prints is the program's own peak, unless that
// lies below the launcher's, which it then reports instead.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    char* program_argv[] = { argv[1], nullptr };
    pid_t child;
    if (posix_spawn(&child, argv[1], nullptr, nullptr, program_argv, environ) != 0)
        return 3;
    int status = 0;
    rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 4;
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}
