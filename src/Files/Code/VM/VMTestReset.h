// VM_ResetRunStateForTests: the script core's one reset for tests of what a raised error leaves behind.
#pragma once

// The error state (last text, occurred, aborting, suppressed), the pending-error flag of code blocks,
// the unwinding state of a throw and a held frame snapshot. Switches and installed handlers stay.
void VM_ResetRunStateForTests();
