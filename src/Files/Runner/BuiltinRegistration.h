// The start-up step that registers every built-in family, as the runner core calls it.
#pragma once

// Registers every built-in family once, in the fixed order that gives built-ins their indexes,
// logging on DebugConsole one line: each family's label as its step starts, then "Fini". The
// header chunk's loader calls it. It is defined with the ordered family list
// (Files/Function/BuiltinFamilies.cpp), which sits above the runner core because it names every family.
void InitTDLFunctions();
