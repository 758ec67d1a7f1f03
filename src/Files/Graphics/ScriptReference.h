// Script_CheckReference: the check guarding every place where a script stores a script hook.
#pragma once

#include "Files/Code/Script.h"

// True for a number, an int, a bool (a script index or -1), a method, or a script asset reference.
bool Script_IsReference(const RValue& value);

// Accepts a number, an int, a bool (a script index or -1), a method, or a script asset reference;
// anything else raises "<name> :: invalid script reference" and answers false (errors suppressed).
bool Script_CheckReference(const RValue& value, const char* name);
