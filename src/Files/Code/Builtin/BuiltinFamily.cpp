// Registration of a built-in family's table.
#include "Files/Code/Builtin/BuiltinFamily.h"

#include "Files/Code/Builtin/FunctionRegistry.h"

// Hands a family's rows to Function_Add in order, so rearranging a table changes its built-ins'
// ids.
void Function_AddTable(std::span<const BuiltinEntry> table)
{
    for (const BuiltinEntry& entry : table) {
        Function_Add(entry.name, entry.function, entry.argumentCount, entry.readsOnlyGiven);
    }
}
