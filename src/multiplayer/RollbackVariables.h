// The rollback variables: frame numbers, the last rollback event and the session state.
#pragma once

// Appends the six read-only variables to the global block.
void Variable_RegisterRollbackVariables();
