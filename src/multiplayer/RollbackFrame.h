// The rollback frame driver: the frame function that replaces the runner's frame while a game exists, the simulation of one frame, and the sync test's stop on a mismatch.
#pragma once

#include <cstdint>

// Once per main-loop iteration in place of the runner's frame stages: the reset when one was
// requested; otherwise the session's poll, the local input, the simulated frames (inside the
// simulation's generator state and seed lock), then the draw and the collection once.
void Rollback_Frame(uint8_t* overrideFlag);
// One simulated frame: the synchronised inputs applied, the update, the frame counted and the
// session told. False when the frame was not simulated or the game ended.
bool Rollback_AdvanceFrame();

// Warns about references in the room's persistent managed instances to instances a state does not
// keep (those outside the room's managed instances).
namespace Rollback {
void CheckManagedReferences();
}

// The sync test's mismatch handler the start-up installs: the game stops with an error and the
// process ends with exit code 1.
void Rollback_StopOnMismatch(const char* line);
// The exit code of a game the sync test stopped.
constexpr int ROLLBACK_MISMATCH_EXIT_CODE = 1;
