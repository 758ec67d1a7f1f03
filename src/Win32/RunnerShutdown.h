// The end of a run: finishing input and the profiler, releasing every subsystem, and the restart decision.
#pragma once

#include <string>

// Bytes of the generated restart command line.
constexpr size_t RESTART_COMMAND_LINE_MAX = 4096;

// Ends input handling for the run and stops the profiler.
void Runner_FinishRun();
// Releases every subsystem in order; each step accepts a subsystem that is empty or already released.
void Runner_Shutdown();
// With an exit file from "-exit": the next pass runs it as "-game"; true when a restart follows.
bool Runner_PrepareRestart();

// The restart command line for an exit file: -game "<file>"; empty (refused) when the file holds a
// double quote or the line would not fit.
std::string Runner_RestartCommandLine(const char* exitFile);

// The kept UTF-8 command line that each pass parses.
void Runner_SetCommandLine(const char* commandLine);
const char* Runner_GetCommandLine();
// Cleared at the top of every pass, set by Runner_PrepareRestart.
bool Runner_RestartRequested();
void Runner_ClearRestart();
