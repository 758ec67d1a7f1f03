// The ordered list of built-in families: one row per start-up step, its label and its registrars.
#pragma once

#include <span>

// Adds one family's built-ins to the function registry.
using BuiltinRegistrar = void (*)();

// One step of the registration: the label logged before it and the registrars it runs in order.
struct BuiltinFamilyRow {
    const char* label;
    std::span<const BuiltinRegistrar> registrars;
};

// The steps in registration order; built-in indexes follow this order.
std::span<const BuiltinFamilyRow> BuiltinFamilies_List();

// Registers every built-in family in that order, logging on DebugConsole one line: each family's
// label as its step starts, then "Fini". The start-up of each run calls it on an empty registry.
void InitTDLFunctions();
