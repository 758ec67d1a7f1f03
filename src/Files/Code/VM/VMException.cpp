// The unwinding state.
#include "Files/Code/VM/VMException.h"

VMUnwindState g_VMUnwind = {RValue_MakeUndefined(), false, false, nullptr, nullptr, 0, nullptr, 0};
