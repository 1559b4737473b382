#pragma once

#include "app/meridor.h"
#include "app/system_types.h"
#include "runtime/class_table.h"
#include "runtime/failure_output.h"
#include "runtime/local_stack.h"
#include "runtime/record_stack.h"

namespace meridor::bench {

// The run-time as start-up leaves it for make: the stacks, the system's table, an outermost
// frame. Once per binary.
inline void start_runtime()
{
    static bool const started = [] {
        initialize_local_stack(default_first_local_chunk);
        class_table = &system_class_table();
        push_call_frame("benchmark", dynamic_type::meridor, nullptr, 0, 0, 0)->resume_point = &report_and_exit;
        return true;
    }();
    (void)started;
}

} // namespace meridor::bench
