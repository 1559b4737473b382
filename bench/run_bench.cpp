// Whole runs of the program beside whole runs of a C++ program that does nothing: wall time,
// measured alternately in one loop, and peak memory, the most of twenty runs of each.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

namespace {

double run_once(char const* path)
{
    char* argv[] = { const_cast<char*>(path), nullptr };
    auto start = std::chrono::steady_clock::now();
    pid_t child;
    if (posix_spawn(&child, path, nullptr, nullptr, argv, environ) != 0)
        std::abort();
    int status = 0;
    waitpid(child, &status, 0);
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    return std::chrono::duration<double>(end - start).count();
}

// The program's own peak memory, through the small launcher (a process started from this large
// one would count this one's memory as its own).
long peak_kib(char const* path)
{
    int ends[2];
    if (pipe(ends) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    char* argv[] = { const_cast<char*>(MERIDOR_PEAK_LAUNCHER), const_cast<char*>(path), nullptr };
    pid_t child;
    if (posix_spawn(&child, MERIDOR_PEAK_LAUNCHER, &actions, nullptr, argv, environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    char text[32] = {};
    ssize_t got = read(ends[0], text, sizeof text - 1);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    return std::atol(text);
}

void WholeRun(benchmark::State& state)
{
    double program_time = 0, minimal_time = 0;
    bool program_first = false;
    for (auto _ : state) {
        // Each goes first every other time, so that neither gains from what the other warmed.
        program_first = !program_first;
        if (program_first)
            program_time += run_once(MERIDOR_PROGRAM);
        minimal_time += run_once(MERIDOR_MINIMAL_PROGRAM);
        if (!program_first)
            program_time += run_once(MERIDOR_PROGRAM);
    }
    long program_peak = 0, minimal_peak = 0;
    for (int i = 0; i < 20; ++i) {
        program_peak = std::max(program_peak, peak_kib(MERIDOR_PROGRAM));
        minimal_peak = std::max(minimal_peak, peak_kib(MERIDOR_MINIMAL_PROGRAM));
    }
    double runs = double(state.iterations());
    state.counters["meridor_ms"] = program_time * 1e3 / runs;
    state.counters["minimal_ms"] = minimal_time * 1e3 / runs;
    state.counters["time_ratio"] = program_time / minimal_time;
    state.counters["meridor_peak_kib"] = double(program_peak);
    state.counters["minimal_peak_kib"] = double(minimal_peak);
    state.counters["extra_peak_kib"] = double(program_peak - minimal_peak);
}
BENCHMARK(WholeRun)->Unit(benchmark::kMillisecond)->Iterations(2000);

} // namespace
