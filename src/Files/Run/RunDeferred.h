// The deferred step between update passes: activation, object, depth and particle-depth changes, element destructions.
#pragma once

// Applies and empties the deferred lists, in order, then the audio sub-tick.
void Run_ProcessDeferred();
// Applies and empties the activation changes (also at room end).
void Run_ApplyActivationChanges();
