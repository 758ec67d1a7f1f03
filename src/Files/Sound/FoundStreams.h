// The found-stream set: sounds whose own file is known to exist, so a streamed sound's file is looked for only until it is found.
#pragma once

#include <cstdint>

// Whether the sound's own file has been found (the set lives for the process and is never emptied).
bool Audio_FoundStreamContains(int32_t sound);
void Audio_FoundStreamAdd(int32_t sound);
// A stream that is freed leaves the set (its id may name another stream later).
void Audio_FoundStreamRemove(int32_t sound);

// The check before a sound plays, after the play's guard: true when the sound has no file of its
// own, or its file was found before or exists in the bundle now (the sound then joins the set);
// otherwise the error "Failed to find streamed sound with path '<path>'" and false.
bool Audio_SoundCheckStreamFile(int32_t sound);
