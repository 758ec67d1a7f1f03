// The file family of built-ins: text and binary files, directories, the file system, INI files, HTTP, JSON and zip archives.
#pragma once

// Registers the file family ("file_bin_open", "file_bin_rewrite", ...).
void File_RegisterBuiltins();

// Closes the INI of the ini_ built-ins as ini_close does (shutdown, tests).
void File_CloseCurrentIni();
