#include "runtime/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "runtime/console.h"
#include "runtime/creation.h"
#include "runtime/exceptions.h"
#include "runtime/failure_output.h"
#include "runtime/heap.h"
#include "runtime/local_stack.h"
#include "runtime/record_stack.h"
#include "runtime/root_stack.h"
#include "runtime/settings.h"
#include "runtime/signals.h"

namespace meridor {

namespace {

// Room for the longest name a file can have; a longer one is cut short.
char shown_name[256];

// The program's name as the report gives it: the last component of the name it was run by, with
// every control byte shown as '?', so that no name can break a line of the report or the log.
char const* name_of(int argc, char** argv)
{
    char const* name = default_program_name;
    if (argc >= 1 && argv[0] && *argv[0]) {
        char const* slash = std::strrchr(argv[0], '/');
        name = slash && slash[1] ? slash + 1 : argv[0];
    }
    std::size_t size = 0;
    for (; name[size] && size < sizeof shown_name - 1; ++size) {
        auto const byte = static_cast<unsigned char>(name[size]);
        shown_name[size] = byte < 0x20 || byte == 0x7F ? '?' : char(byte);
    }
    shown_name[size] = '\0';
    return shown_name;
}

} // namespace

int run_program(int argc, char** argv, Program const& program)
{
    bind_standard_streams(); // Before the first message, so no file takes descriptor 2.

    // The argument vector, which nothing reads.
    auto** arguments = static_cast<char**>(std::malloc(sizeof(char*) * std::size_t(argc + 1)));
    if (!arguments)
        fatal_error("no memory for the argument vector");
    for (int i = 0; i < argc; ++i)
        arguments[i] = argv[i];
    arguments[argc] = nullptr;
    program_name = name_of(argc, argv);

    char message[512];
    if (!read_settings([](char const* name) -> char const* { return std::getenv(name); }, program_name, settings, message, sizeof message)) {
        std::size_t length = std::strlen(message);
        message[length] = '\n'; // In place of its terminating zero.
        write_message(message, length + 1);
        std::free(arguments);
        return exit_status::failure;
    }
    configure_heap(settings.heap_limit, settings.gc_stress);

    class_table = program.classes;
    // Setting up the stacks is a stack change: a signal is held back until the outermost frame is
    // there to report it.
    install_signal_handlers();
    if (!initialize_local_stack(settings.locals_chunk))
        fatal_error("no memory for the local stack");

    // The outermost handler: its frame gives the report's last entry, "root's creation".
    CallFrame* outermost = push_call_frame("root's creation", program.root_type, nullptr, 0, 0, 0);
    outermost->resume_point = &report_and_exit;
    unblock_ending_signals();
    install_fault_filter();

    for (void (*setup)() : program.class_setups)
        setup();

    root_object = create_object(program.root_type);
    outermost->target = root_object;
    program.make(root_object);

    std::free(arguments);
    collect(); // The final collection.
    return exit_status::success;
}

} // namespace meridor
