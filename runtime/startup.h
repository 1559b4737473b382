#pragma once

#include <cstddef>
#include <span>

#include "runtime/class_table.h"
#include "runtime/object.h"

namespace meridor {

// What the run-time needs of a program to start it.
struct Program {
    ClassTable const* classes;
    std::span<void (*const)()> class_setups; // init_class routines, in increasing order of dynamic type
    DynamicType root_type;
    void (*make)(Reference root);
};

// The run of a program, start-up to shut-down; returns the exit status of a normal run.
int run_program(int argc, char** argv, Program const& program);

} // namespace meridor
