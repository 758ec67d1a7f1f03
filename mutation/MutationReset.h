// The process-wide state every row starts from and leaves: the tables, options and generators a fresh program has.
#pragma once

// Back to what a fresh program holds before any game: no rooms, objects, scripts, code or game file,
// no cameras, the default options, the start-up random state, no game-side input or recording, no
// posted events, containers, buffers, vertex buffers, built-ins, global scope or variable names (a
// name another row registered changes the ids, and with them what a reader of structs makes of the
// same input), and no garbage. The runner calls it before each row's begin step and after its end
// step, so no row reads what another left behind.
void Mutation_ResetProcessState();
