// An operating-system signal in a test, built as the program is: held back to the end of a stack
// change, raised in the handler itself, or held and then overtaken by an exception inside the same
// change. Each time the trace names the exception that the program would report, and the test's
// handler goes on with the hold, the held signal and the handler's stack as before: the same
// signal at the same moment is handled again the same way, and then a call runs to its end.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

#include "runtime/probe.h"
#include "runtime/record_stack.h"
#include "runtime/signals.h"
#include "tests/support/protocol_fixture.h"

namespace meridor::testing {
namespace {

enum class Moment { frame_push, step, refused_chunk };

struct SignalCase {
    char const* name;
    Moment moment;
    ExceptionCode code;
    char const* tag;
    char const* routine; // of the first entry
};
void PrintTo(SignalCase const& c, std::ostream* out) { *out << c.name; }

Moment moment {};

void signal_at(probe::Observation const& o)
{
    bool const now = moment == Moment::frame_push ? o.event == probe::Event::stack_change && std::strcmp(o.name, "push_call_frame") == 0
                                                  : o.event == probe::Event::step && std::strcmp(o.name, "set") == 0 && o.step == 2;
    if (now)
        ::raise(SIGINT);
}

bool signal_and_refuse(char const* what)
{
    if (std::strcmp(what, "record chunk") != 0)
        return false;
    ::raise(SIGINT);
    return true;
}

class SignalResume : public ProtocolTest, public ::testing::WithParamInterface<SignalCase> {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        ::sigprocmask(SIG_SETMASK, nullptr, &m_saved_mask);
        for (int s = 1; s <= SIGRTMAX; ++s)
            ::sigaction(s, nullptr, &m_saved[s]);
        install_signal_handlers();
        unblock_ending_signals(); // As start-up does once the outermost frame is pushed.
    }
    void TearDown() override
    {
        probe::observer = nullptr;
        for (int s = 1; s <= SIGRTMAX; ++s)
            if (s != SIGKILL && s != SIGSTOP)
                ::sigaction(s, &m_saved[s], nullptr);
        ::sigprocmask(SIG_SETMASK, &m_saved_mask, nullptr);
        ProtocolTest::TearDown();
    }

private:
    sigset_t m_saved_mask {};
    struct sigaction m_saved[_NSIG] {};
};

TEST_P(SignalResume, ReportsTheExceptionAndGoesOnAsBefore)
{
    SignalCase const& c = GetParam();
    moment = c.moment;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (c.moment == Moment::refused_chunk) {
            fill_records_to_room(0, true);
            probe::allocation_gate = &signal_and_refuse;
        } else {
            probe::observer = &signal_at;
        }
        ExceptionTrace const trace = unwound_by([&] { set(clock(), 12, 30); });
        probe::observer = nullptr;
        probe::allocation_gate = nullptr;

        ASSERT_GE(trace.count, 2u);
        EXPECT_EQ(trace.entries[0].code, c.code);
        EXPECT_STREQ(trace.entries[0].tag, c.tag);
        EXPECT_STREQ(trace.entries[0].routine, c.routine);
    }
    lay_out(m_clock, clock_type);
    expect_returns([&] { set(clock(), 12, 30); });
    EXPECT_EQ(time_of(clock()).hour, 12);
    EXPECT_EQ(time_of(clock()).minute, 30);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalResume,
    ::testing::Values(SignalCase { "held_to_the_end_of_a_frame_push", Moment::frame_push, ExceptionCode::signal, "SIGINT", "set" },
        SignalCase { "raised_in_the_handler", Moment::step, ExceptionCode::signal, "SIGINT", "set" },
        SignalCase { "held_then_overtaken_by_no_memory", Moment::refused_chunk, ExceptionCode::out_of_memory, "call frame", "test's root" }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace meridor::testing
