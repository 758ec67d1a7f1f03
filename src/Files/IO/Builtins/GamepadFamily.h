// The gamepad family of built-ins: gamepad slots and the mapping database.
#pragma once

// Registers the gamepad_ family ("gamepad_is_supported", ...).
void Gamepad_RegisterFunctions();
