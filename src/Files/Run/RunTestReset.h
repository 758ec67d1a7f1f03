// Run_ResetForTests: the runner core's one reset for tests, back to the state before a game was loaded.
#pragma once

// The run state (loop, frame, game values, run hooks, pending room, game speed: none configured,
// paced) and the loaded game (game file, code list and mode, patched-image note, descriptor filler,
// rooms and their order, scripts, time lines, objects). Hook tables the program installs at start-up
// are left alone, and so is the current room (fixtures hand one in).
void Run_ResetForTests();
