// The file family of built-ins: text and binary files, directories and the file system.
#include "Files/Function/Function_File.h"

void File_RegisterBuiltins()
{
    // The family's table of BuiltinEntry rows arrives with its built-ins.
}
