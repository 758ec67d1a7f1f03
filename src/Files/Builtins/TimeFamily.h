// The time family of built-ins: time sources, delayed calls and tempo conversions.
#pragma once

// Registers the time family ("time_source_create", ...).
void Time_RegisterBuiltins();
