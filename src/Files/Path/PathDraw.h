// PathDraw: a path drawn as a line strip in the current draw colour at the current drawing depth.
#pragma once

class CPath;

// Absolute: the path at its own coordinates offset by (x, y); otherwise moved so that it starts at
// (x, y). One vertex every 4 pixels of length (a closed path one more, back at its start); nothing
// for a path shorter than 2 pixels.
void Path_Draw(const CPath& path, float x, float y, bool absolute);
