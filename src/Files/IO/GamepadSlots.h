// The gamepad slot table, the script codes of buttons and axes, mapping evaluation and connection events.
#pragma once

#include <cstdint>

#include "Files/IO/GamepadMapping.h"

class CGamepad;

// Slots 0-3 are the XInput user indices; slots 4-11 the DirectInput pads.
constexpr int32_t GAMEPAD_XINPUT_SLOTS = 4;
constexpr int32_t GAMEPAD_DINPUT_PADS = 8;
// The event number of system events and the script codes of the standard buttons and axes.
constexpr int32_t GAMEPAD_SYSTEM_EVENT = 75;
constexpr int32_t GAMEPAD_CODE_FIRST = 32769;
constexpr int32_t GAMEPAD_CODE_LAST_BUTTON = 32784;
constexpr int32_t GAMEPAD_CODE_FIRST_AXIS = 32785;
constexpr int32_t GAMEPAD_CODE_LAST_AXIS = 32788;
constexpr int32_t GAMEPAD_CODE_FIRST_EXTRA = 32799;
constexpr int32_t GAMEPAD_CODE_LAST_EXTRA = 32810;

// Reallocates the slot table to n pointers (the new ones empty).
void Gamepad_SetCount(int32_t count);
int32_t Gamepad_GetCount();
// The pad in a slot, or null (out of range or empty).
CGamepad* Gamepad_Get(int32_t slot);
void Gamepad_SetSlot(int32_t slot, CGamepad* pad);
// The slot a pad sits in, or -1.
int32_t Gamepad_SlotOf(const CGamepad* pad);
// The pad index a script's button or axis code selects in a slot.
int32_t Gamepad_MapButtonCode(int32_t slot, int32_t code);
int32_t Gamepad_MapAxisCode(int32_t slot, int32_t code);
// Posts "gamepad discovered" for every connected slot, in slot order.
void Gamepad_AnnounceConnected();
// Posts one system event for a pad's connection change.
void Gamepad_PostConnectionEvent(bool connected, int32_t slot);

// The value of mapping input (a key index) over raw arrays.
float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t input, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount);
