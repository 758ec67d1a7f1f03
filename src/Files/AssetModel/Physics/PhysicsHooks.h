// PhysicsHooks: whether the physics library's failed checks reach scripts, and raising the one kept.
#pragma once

// Off at start: a failed check of the library is ignored and the library carries on. On: the hook
// keeps the first failed check and returns (a raise inside a library call would leave its world
// locked); the physics code raises it once the library call it made has returned.
void Physics_SetAssertReporting(bool on);
bool Physics_GetAssertReporting();

// Raises the kept check as a run-time error (its text through "%s") and forgets it; nothing when
// no check is kept. Called after the library calls of every operation that can fail a check.
void Physics_RaiseFailedCheck();
