// The program itself on the failure path, in hostile surroundings: the report still reaches
// every place it can, whole, with the status unchanged.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/subprocess.h"

namespace meridor::testing {
namespace {

// With room for the root object only, make fails at its step 1.
Launch failing_program()
{
    Launch launch;
    launch.program = MERIDOR_PROGRAM;
    launch.environment = { "MERIDOR_HEAP_LIMIT=8" };
    return launch;
}

// The report as it reads in calm surroundings.
std::string const& calm_report()
{
    static std::string const report = [] {
        RunDirectory directory;
        Outcome outcome = directory.run(failing_program());
        EXPECT_EQ(outcome.status, 1);
        return mask_addresses(outcome.error_text);
    }();
    return report;
}

struct HostileCase {
    char const* name;
    ErrorStream error_stream;
    bool close_input_and_output;
};
void PrintTo(HostileCase const& c, std::ostream* out) { *out << c.name; }

class ProgramWithBrokenStandardError : public ::testing::TestWithParam<HostileCase> { };

TEST_P(ProgramWithBrokenStandardError, StillLogsTheWholeReportWithStatusOne)
{
    ASSERT_NE(calm_report().find("No more memory."), std::string::npos);
    RunDirectory directory;
    Launch launch = failing_program();
    launch.error_stream = GetParam().error_stream;
    launch.close_input = launch.close_output = GetParam().close_input_and_output;
    Outcome outcome = directory.run(launch);
    EXPECT_EQ(outcome.status, 1) << "128 + n is death by signal n";
    EXPECT_EQ(mask_addresses(directory.log()), calm_report());
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramWithBrokenStandardError,
    ::testing::Values(HostileCase { "closed", ErrorStream::closed, false },
        HostileCase { "all_three_closed", ErrorStream::closed, true },
        HostileCase { "full_device", ErrorStream::full_device, false },
        HostileCase { "pipe_without_reader", ErrorStream::broken_pipe, false },
        HostileCase { "stalled_non_blocking_pipe", ErrorStream::stalled_pipe, false }),
    [](auto const& info) { return std::string(info.param.name); });

TEST(Program, LogThatCannotBeOpenedLeavesStandardErrorWholeAndOneLineMore)
{
    RunDirectory directory;
    ASSERT_EQ(::mkdir(directory.log_path().c_str(), 0755), 0);
    Outcome outcome = directory.run(failing_program());
    EXPECT_EQ(outcome.status, 1);
    std::string const error = mask_addresses(outcome.error_text);
    ASSERT_EQ(error.substr(0, calm_report().size()), calm_report());
    EXPECT_EQ(error.substr(calm_report().size()), "meridor: could not write exception_trace.log: Is a directory\n");
}

TEST(Program, ManyFailingAtOnceLeaveEveryReportWholeInTheLog)
{
    RunDirectory directory;
    std::string const earlier = "what the log held before\n";
    write_file(directory.log_path(), earlier);
    constexpr int runs = 12;
    std::vector<pid_t> children;
    for (int i = 0; i < runs; ++i)
        children.push_back(directory.start(failing_program(), directory.error_file(i)));
    for (pid_t child : children)
        EXPECT_EQ(RunDirectory::wait(child), 1);
    std::string expected = earlier;
    for (int i = 0; i < runs; ++i)
        expected += calm_report();
    EXPECT_EQ(mask_addresses(directory.log()), expected);
}

} // namespace
} // namespace meridor::testing
