// The session core's few platform answers: switches from the environment, the process id and the assertion box.
#pragma once

#include <cstdint>

// Whether the environment variable is on: set, and either its decimal integer value is nonzero or it
// reads "true" in any case. Absent, empty and other texts are off.
bool Platform_GetConfigBool(const char* name);

uint32_t Platform_GetProcessID();

// Shows the assertion text through the message box route, under the assertion caption. The route
// shows nothing when the game runs headless or under test (the text goes to the error console).
void Platform_AssertFailed(const char* text);
