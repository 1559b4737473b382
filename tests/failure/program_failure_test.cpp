// The program itself on the failure path, in hostile surroundings: the report still reaches
// every place it can, whole, with the status unchanged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/report_text.h"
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

// --- A log with too little room: an append that stops part-way is taken back, so that the log
// always ends on a whole report, and standard error, a pipe here, gets the report and one line.

// An 8 KiB tmpfs on `path` for the test's life, in a mount namespace of the test's own, so that
// nothing outside sees it and nothing is left mounted if the test dies.
class SmallDisk {
public:
    static constexpr std::size_t size = 8192;

    explicit SmallDisk(std::string path) : m_path(std::move(path))
    {
        if (::geteuid() != 0)
            m_refusal = "mounting a tmpfs needs root";
        else if (::unshare(CLONE_NEWNS) != 0)
            m_refusal = std::string("no mount namespace of its own: ") + std::strerror(errno);
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8k") != 0)
            m_refusal = std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (m_refusal.empty())
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallDisk(SmallDisk const&) = delete;
    SmallDisk& operator=(SmallDisk const&) = delete;

    std::string const& refusal() const { return m_refusal; } // empty when mounted

private:
    std::string m_path;
    std::string m_refusal;
};

enum class Room { file_size_limit, small_disk };

struct LittleRoomCase {
    char const* name;
    Room room;
    std::size_t earlier;  // bytes in the log before the run
    std::ptrdiff_t space; // bytes left for the report; -1: exactly the report's size
    char const* reason;   // nullptr: the report fits
};
void PrintTo(LittleRoomCase const& c, std::ostream* out) { *out << c.name; }

class LogWithLittleRoom : public ::testing::TestWithParam<LittleRoomCase> { };

TEST_P(LogWithLittleRoom, EndsOnAWholeReportAndStandardErrorGetsItAll)
{
    LittleRoomCase const& c = GetParam();
    std::size_t const report_size = calm_report().size();
    std::size_t const space = c.space < 0 ? report_size : std::size_t(c.space);
    RunDirectory directory;
    std::optional<SmallDisk> disk;
    if (c.room == Room::small_disk) {
        disk.emplace(directory.working());
        if (!disk->refusal().empty())
            GTEST_SKIP() << disk->refusal();
        ASSERT_EQ(c.earlier + space, SmallDisk::size);
    }
    std::string earlier;
    while (earlier.size() < c.earlier)
        earlier += "an earlier run's report\n";
    earlier.resize(c.earlier);
    if (!earlier.empty())
        write_file(directory.log_path(), earlier);
    ASSERT_EQ(directory.log(), earlier);

    Launch launch = failing_program();
    launch.error_stream = ErrorStream::read_pipe;
    if (c.room == Room::file_size_limit)
        launch.file_size_limit = long(c.earlier + space);
    Outcome outcome = directory.run(launch);

    EXPECT_EQ(outcome.status, 1) << "128 + 25 is death by SIGXFSZ";
    std::string const error = mask_addresses(outcome.error_text);
    if (!c.reason) {
        EXPECT_EQ(error, calm_report());
        EXPECT_EQ(directory.log(), earlier + outcome.error_text);
        return;
    }
    EXPECT_EQ(error, calm_report() + "meridor: could not write exception_trace.log: " + c.reason + "\n");
    EXPECT_EQ(directory.log(), earlier) << "the log must hold what it held, and no part of the report";
}

INSTANTIATE_TEST_SUITE_P(Program, LogWithLittleRoom,
    ::testing::Values(LittleRoomCase { "file_size_limit_zero", Room::file_size_limit, 0, 0, "File too large" },
        LittleRoomCase { "file_size_limit_inside_the_report", Room::file_size_limit, 900, 124, "File too large" },
        LittleRoomCase { "file_size_limit_that_fits_the_report", Room::file_size_limit, 900, -1, nullptr },
        LittleRoomCase { "disk_full_inside_the_report", Room::small_disk, SmallDisk::size - 124, 124, "No space left on device" }),
    [](auto const& info) { return std::string(info.param.name); });

// --- A refused setting: its line is the run-time's one write before the handlers, and a
// standard error that cannot take it costs the line, never the status.

struct RefusedSettingCase {
    char const* name;
    ErrorStream error_stream;
    long file_size_limit;
};
void PrintTo(RefusedSettingCase const& c, std::ostream* out) { *out << c.name; }

class RefusedSettingWithBrokenStandardError : public ::testing::TestWithParam<RefusedSettingCase> { };

TEST_P(RefusedSettingWithBrokenStandardError, EndsWithStatusOne)
{
    RunDirectory directory;
    Launch launch;
    launch.program = MERIDOR_PROGRAM;
    launch.environment = { "MERIDOR_GC_STRESS=x" };
    launch.error_stream = GetParam().error_stream;
    launch.file_size_limit = GetParam().file_size_limit;
    EXPECT_EQ(directory.run(launch).status, 1) << "128 + 13 is death by SIGPIPE, 128 + 25 by SIGXFSZ";
    EXPECT_FALSE(directory.log_exists());
}

INSTANTIATE_TEST_SUITE_P(Program, RefusedSettingWithBrokenStandardError,
    ::testing::Values(RefusedSettingCase { "pipe_without_reader", ErrorStream::broken_pipe, -1 },
        RefusedSettingCase { "file_over_the_size_limit", ErrorStream::file, 0 },
        RefusedSettingCase { "full_device", ErrorStream::full_device, -1 },
        RefusedSettingCase { "closed", ErrorStream::closed, -1 }),
    [](auto const& info) { return std::string(info.param.name); });

// --- Standard error a blocking pipe, full, whose reader lives but does not read: the log, the
// copy that lasts, is written first, and then the run waits on standard error as any program
// would, until the reader reads or a signal ends the wait.

class BlockedStandardError : public ::testing::Test {
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        m_read_end = ends[0];
        m_write_end = ends[1];
        ::fcntl(m_write_end, F_SETPIPE_SZ, 4096);
        ::fcntl(m_write_end, F_SETFL, O_NONBLOCK);
        char fill[512] = {};
        for (ssize_t wrote; (wrote = ::write(m_write_end, fill, sizeof fill)) > 0;)
            m_filled += std::size_t(wrote);
        ::fcntl(m_write_end, F_SETFL, 0); // Blocking again: the run's write will wait.
        Launch launch = failing_program();
        launch.error_stream = ErrorStream::descriptor;
        launch.error = m_write_end;
        m_child = m_directory.start(launch, m_directory.error_file(0));
        ::close(m_write_end);
    }
    void TearDown() override
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            RunDirectory::wait(m_child);
        }
        ::close(m_read_end);
    }

    // Waits a while for the log to hold a whole report.
    bool log_holds_the_report()
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_directory.log().size() < calm_report().size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return mask_addresses(m_directory.log()) == calm_report();
    }
    bool still_running()
    {
        siginfo_t info {};
        return ::waitid(P_PID, id_t(m_child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }
    int status()
    {
        int const status = RunDirectory::wait(m_child);
        m_child = -1;
        return status;
    }

    RunDirectory m_directory;
    int m_read_end = -1;
    int m_write_end = -1;
    std::size_t m_filled = 0;
    pid_t m_child = -1;
};

TEST_F(BlockedStandardError, TheLogIsWrittenFirstAndTheReportFollowsOnceTheReaderReads)
{
    ASSERT_TRUE(log_holds_the_report()) << "the log waited on standard error";
    EXPECT_TRUE(still_running()) << "standard error was given up instead of waited on";
    std::string read;
    char chunk[4096];
    for (ssize_t got; (got = ::read(m_read_end, chunk, sizeof chunk)) != 0;)
        if (got > 0)
            read.append(chunk, std::size_t(got));
    EXPECT_EQ(status(), 1);
    ASSERT_GE(read.size(), m_filled);
    EXPECT_EQ(read.substr(m_filled), m_directory.log());
}

TEST_F(BlockedStandardError, ASignalEndsTheWaitWithStatusTwo)
{
    ASSERT_TRUE(log_holds_the_report()) << "the log waited on standard error";
    ASSERT_TRUE(still_running());
    ::kill(m_child, SIGINT);
    EXPECT_EQ(status(), 2);
    EXPECT_EQ(mask_addresses(m_directory.log()), calm_report());
}

// --- A signal pending when the run starts: held back until the outermost frame is there, then
// reported like any other, ending with the root's creation.

std::string report_before_the_root(std::string const& tag)
{
    return report_head() + EntryText { "", "root's creation", tag + ":", "", "(From MERIDOR)", "Operating system signal.", "Fail" }.text()
        + EntryText { "", "root's creation", "", "", "(From MERIDOR)", "Routine failure.", "Exit" }.text();
}

struct PendingCase {
    int number;
    char const* tag;
};
void PrintTo(PendingCase const& c, std::ostream* out) { *out << c.tag; }

class SignalPendingAtStart : public ::testing::TestWithParam<PendingCase> { };

TEST_P(SignalPendingAtStart, IsReportedOnceTheOutermostFrameIsThere)
{
    RunDirectory directory;
    Launch launch;
    launch.program = MERIDOR_PROGRAM;
    launch.pending = { GetParam().number };
    Outcome outcome = directory.run(launch);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(mask_addresses(outcome.error_text), report_before_the_root(GetParam().tag));
    EXPECT_EQ(directory.log(), outcome.error_text);
}

INSTANTIATE_TEST_SUITE_P(Program, SignalPendingAtStart,
    ::testing::Values(PendingCase { SIGINT, "SIGINT" }, PendingCase { SIGTERM, "SIGTERM" }, PendingCase { SIGUSR1, "SIGUSR1" },
        PendingCase { SIGRTMIN, "SIGRTMIN" }, PendingCase { SIGSEGV, "SIGSEGV" }),
    [](auto const& info) { return std::string(info.param.tag); });

// --- The program's name, from the name it was run by: every control byte shown as '?', in the
// report, in the line about the log and in a refused setting's line alike.

struct NameCase {
    char const* name;
    std::string run_as; // argv[0]
    std::string shown;
};
void PrintTo(NameCase const& c, std::ostream* out) { *out << c.name; }

class ProgramName : public ::testing::TestWithParam<NameCase> { };

TEST_P(ProgramName, NeverBreaksALine)
{
    std::string const shown = GetParam().shown;
    RunDirectory directory;
    ASSERT_EQ(::mkdir(directory.log_path().c_str(), 0755), 0); // The line about the log, too.
    Launch launch;
    launch.program = MERIDOR_PROGRAM;
    launch.name = GetParam().run_as;
    launch.environment = { "MERIDOR_HEAP_LIMIT=8" };
    Outcome failed = directory.run(launch);
    EXPECT_EQ(failed.status, 1);
    ASSERT_EQ(calm_report().substr(0, report_head().size()), report_head());
    std::string const entries = calm_report().substr(report_head().size());
    EXPECT_EQ(mask_addresses(failed.error_text), report_head(shown) + entries + shown + ": could not write exception_trace.log: Is a directory\n");

    launch.environment = { "MERIDOR_GC_STRESS=x" };
    Outcome refused = directory.run(launch);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.error_text, shown + ": MERIDOR_GC_STRESS=\"x\" is not valid: expected 0 or 1\n");
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramName,
    ::testing::Values(NameCase { "line_break", "two\nlines", "two?lines" },
        NameCase { "carriage_return_and_tab", "back\r\tover", "back??over" },
        NameCase { "escape_sequence", "\x1b[2Jcleared", "?[2Jcleared" },
        NameCase { "delete", "rub\x7fout", "rub?out" },
        NameCase { "last_component_only", "/some/where\n/odd\x01name", "odd?name" },
        NameCase { "bytes_above_ascii_kept", "h\xc3\xa9", "h\xc3\xa9" }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace meridor::testing
