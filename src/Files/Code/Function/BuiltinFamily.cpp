// Registration of a built-in family's table.
#include "Files/Code/Function/BuiltinFamily.h"

#include "Files/Code/Function/FunctionRegistry.h"

void Function_AddTable(std::span<const BuiltinEntry> table)
{
    for (const BuiltinEntry& entry : table) {
        Function_Add(entry.name, entry.function, entry.argumentCount);
    }
}
