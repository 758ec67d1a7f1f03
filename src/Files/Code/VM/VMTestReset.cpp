// VM_ResetRunStateForTests: the error, unwinding and snapshot state of the script core cleared together.
#include "Files/Code/VM/VMTestReset.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMFrameSnapshot.h"

void VM_ResetRunStateForTests()
{
    Error_ResetRunState();
    Code_SetPendingError(false);
    g_VMUnwind.inThrow = false;
    g_VMUnwind.unwinding = false;
    g_VMUnwind.target = nullptr;
    RValue_SetUndefined(&g_VMUnwind.exceptionValue);
    VM_DropFrameSnapshot();
}
