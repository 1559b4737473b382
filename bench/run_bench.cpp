// Whole runs of the program beside whole runs of a C++ program that does nothing: wall time and
// peak memory, measured alternately in one loop.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

namespace {

struct RunCost {
    double seconds;
    long peak_kib;
};

RunCost run_once(char const* path)
{
    char* argv[] = { const_cast<char*>(path), nullptr };
    auto start = std::chrono::steady_clock::now();
    pid_t child;
    if (posix_spawn(&child, path, nullptr, nullptr, argv, environ) != 0)
        std::abort();
    int status = 0;
    rusage usage {};
    wait4(child, &status, 0, &usage);
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    return { std::chrono::duration<double>(end - start).count(), usage.ru_maxrss };
}

void WholeRun(benchmark::State& state)
{
    double program_time = 0, minimal_time = 0;
    long program_peak = 0, minimal_peak = 0;
    bool program_first = false;
    for (auto _ : state) {
        // Each goes first every other time, so that neither gains from what the other warmed.
        program_first = !program_first;
        RunCost program {}, minimal {};
        if (program_first)
            program = run_once(MERIDOR_PROGRAM);
        minimal = run_once(MERIDOR_MINIMAL_PROGRAM);
        if (!program_first)
            program = run_once(MERIDOR_PROGRAM);
        minimal_time += minimal.seconds;
        program_time += program.seconds;
        minimal_peak = std::max(minimal_peak, minimal.peak_kib);
        program_peak = std::max(program_peak, program.peak_kib);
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
