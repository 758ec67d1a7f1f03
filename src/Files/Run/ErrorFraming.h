// The runner's framing of error reports: the header that names the running event, object or room and the action.
#pragma once

#include <cstddef>

// Writes the header of a report into header (size bytes with the zero): for room creation code
// "FATAL ERROR in Room Creation Code for room <room>", for a shader compilation the shader kind and
// name, for a time-line moment the action number, step and time line, otherwise the action number,
// the event and the object; then the text. The action number is the number an object event's code
// block name (codeName) ends with, else the action counter + 1. Installed as the report's framing hook.
void Error_FrameHeader(char* header, size_t size, const char* text, const char* codeName);

// The last shader compilation, named by reports raised while it runs (current event type -1).
void Error_SetShaderContext(bool fragment, const char* name);
