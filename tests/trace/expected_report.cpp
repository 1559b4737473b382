/*
 * Derives a failure report from a snapshot of the record stack, without using the report the
 * program itself wrote. The call frames are gathered innermost first, and each is turned into text
 * by entry. The innermost frame appears twice: once for the signal, without its step, and once for
 * its own failure.
 */
#include "tests/trace/expected_report.h"

#include <cstdio>
#include <vector>

#include "tests/support/report_text.h"

namespace meridor::testing {

namespace {

std::string entry(ProgramView const& view, RecordSeen const& frame, bool with_step, std::string const& tag, std::string const& nature,
    std::string const& effect)
{
    std::string class_name, address, from;
    if (frame.target) {
        // The class shown is the object's own type; "(From ...)" is added only when the routine
        // was written in another class. Without a target there is neither class name nor address,
        // so the origin is named in any case.
        DynamicType const type = view.object(frame.target).type();
        class_name = view.class_name(type);
        char text[24];
        std::snprintf(text, sizeof text, "<%016llX>", static_cast<unsigned long long>(frame.target));
        address = text;
        if (type != frame.origin)
            from = "(From " + view.class_name(frame.origin) + ")";
    } else {
        from = "(From " + view.class_name(frame.origin) + ")";
    }
    std::string routine = frame.routine;
    // Step 0 means that no instruction has begun, so it adds no " @" part.
    if (with_step && frame.step >= 1)
        routine += " @" + std::to_string(frame.step);
    return EntryText { class_name, routine, tag, address, from, nature, effect }.text();
}

} // namespace

std::string expected_signal_report(ProgramState const& state, ProgramView const& view, std::string const& signal_name)
{
    std::string report = report_head();
    std::vector<RecordSeen const*> frames; // innermost first
    for (auto record = state.records.rbegin(); record != state.records.rend(); ++record)
        if (record->is_frame())
            frames.push_back(&*record);
    if (frames.empty())
        return report;
    report += entry(view, *frames.front(), false, signal_name + ":", "Operating system signal.", "Fail");
    for (RecordSeen const* frame : frames) {
        // A resume point marks the frame where the failure leaves the program: its entry says
        // "Exit" and ends the report.
        bool const outermost = frame->resume_point != 0;
        report += entry(view, *frame, true, "", "Routine failure.", outermost ? "Exit" : "Fail");
        if (outermost)
            break;
    }
    return report;
}

} // namespace meridor::testing
