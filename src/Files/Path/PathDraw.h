// Drawing a path into the vertex batch as a line strip.
#pragma once

class CPath;

// The path as a line strip of round-half-even(length / 4) vertices (one more when closed) at equal
// fractions, with the draw depth and colour. Relative paths start at (x, y); absolute ones are
// offset by (x, y). Strips longer than one batch request go out in parts sharing their end vertex.
void Path_Draw(const CPath& path, float x, float y, bool absolute);
