// The built-in rows of the gamepad mapping database, as a list ended by null.
#pragma once

const char* const* GamepadMapping_BuiltinRows();
