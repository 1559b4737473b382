/*
 * Holds the installed class table and looks up names, giving "" when none is found.
 */
#include "runtime/class_table.h"

namespace meridor {

ClassTable const* class_table = nullptr;

char const* class_name_of(DynamicType type)
{
    if (!class_table || !is_known_type(type))
        return "";
    char const* name = class_entry(type).class_name;
    return name ? name : "";
}

} // namespace meridor
