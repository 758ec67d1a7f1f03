// The file family of built-ins: text and binary files, directories and the file system.
#pragma once

// Registers the file family ("file_bin_open", "file_bin_rewrite", ...).
void File_RegisterBuiltins();
