/*
 * Installs a gate that counts the asks for one kind, or for all, and refuses them from a chosen
 * one on.
 */
#include "tests/support/allocation_refusal.h"

#include <cstring>

#include "runtime/probe.h"

namespace meridor::testing {

namespace {

char const* refused_kind = nullptr;
std::size_t refused_from = 0;
std::size_t asked = 0;

bool refuses(char const* what)
{
    if (refused_kind && std::strcmp(what, refused_kind) != 0)
        return false;
    // With `from` 3, asks 1 and 2 are granted and the third onwards refused.
    return ++asked >= refused_from;
}

} // namespace

void refuse_allocations(char const* kind, std::size_t from)
{
    refused_kind = kind;
    refused_from = from;
    asked = 0;
    probe::allocation_gate = &refuses;
}

std::size_t allocations_asked() { return asked; }

void stop_refusing()
{
    probe::allocation_gate = nullptr;
    refused_kind = nullptr;
    asked = 0;
}

} // namespace meridor::testing
