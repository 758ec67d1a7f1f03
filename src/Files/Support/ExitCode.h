// The process exit code the program returns: 0 by default, set by the game-end built-in and by the unhandled-exception report.
#pragma once

void GameEnd_SetExitCode(int code);
int GameEnd_GetExitCode();
