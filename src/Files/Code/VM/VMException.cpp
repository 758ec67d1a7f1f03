// The unwinding state and the reference error of variable access.
#include "Files/Code/VM/VMException.h"

#include "Files/Code/VM/VMError.h"

VMUnwindState g_VMUnwind = {RValue_MakeUndefined(), false, false, nullptr, nullptr, 0, nullptr, 0};

void JS_ThrowReferenceError(const char* message)
{
    // Script exceptions do not carry error structs yet: the text takes the run-time error route,
    // which unwinds the same way.
    VM_Error("%s", message != nullptr ? message : "");
}
