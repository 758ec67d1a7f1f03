// Folding a path into the one full path the file system opens for it, or refusing it.
#pragma once

#include <string>

// True for a name taken below a base folder: it starts with neither a separator nor a drive ("C:").
bool Support_IsRelativePath(const char* path);

// The full path the system's own normaliser makes of path (a relative one against the current
// directory): both separators, ".", "..", repeated separators and trailing dots and spaces folded,
// which is the text the file system then opens. Empty, so refused, when path is null or empty, starts
// in a device namespace ("\\?\", "\\.\", "\??\"), folds to neither a drive path nor a UNC path, holds
// a segment of dots and spaces only, a ':' past the drive or a device name (CON, NUL, COM1, ...) in
// any segment, or folds to another text a second time.
std::string Support_FoldPath(const char* path);
