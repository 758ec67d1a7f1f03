// The math family of built-ins: type tests, methods, arrays, random numbers, maths and strings.
#pragma once

// Registers the math family's table ("is_bool", "is_real", ... in their fixed order; so far the rows
// written: "method").
void Math_RegisterFunctions();
