// The rollback input definition: the named inputs a game exchanges each frame, their codes and field
// widths, and the mock definitions that steer further players from this machine's devices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class KVObjectBase;

struct InputDefinitionEntry {
    std::string name;
    int32_t code;
};

// The codes that are not keyboard keys (every other code reads a key).
constexpr int32_t ROLLBACK_INPUT_MOUSE_FIRST = 1;
constexpr int32_t ROLLBACK_INPUT_MOUSE_LAST = 5;
constexpr int32_t ROLLBACK_INPUT_PAD_FIRST = 32769;
constexpr int32_t ROLLBACK_INPUT_TRIGGER_LEFT = 32775;
constexpr int32_t ROLLBACK_INPUT_TRIGGER_RIGHT = 32776;
constexpr int32_t ROLLBACK_INPUT_PAD_LAST_BUTTON = 32784;
constexpr int32_t ROLLBACK_INPUT_AXIS_FIRST = 32785;
constexpr int32_t ROLLBACK_INPUT_AXIS_LAST = 32788;
constexpr int32_t ROLLBACK_INPUT_ROOM_X = 40960;
constexpr int32_t ROLLBACK_INPUT_ROOM_Y = 40961;
constexpr int32_t ROLLBACK_INPUT_WINDOW_X = 40962;
constexpr int32_t ROLLBACK_INPUT_WINDOW_Y = 40963;
constexpr int32_t ROLLBACK_INPUT_WHEEL_UP = 40964;
constexpr int32_t ROLLBACK_INPUT_WHEEL_DOWN = 40965;

// What a code's field holds.
enum class InputFieldKind {
    MouseButton,  // held, one bit
    PadButton,    // gamepad 0's button held, one bit
    PadAnalogue,  // gamepad 0's analogue button, 0..250
    PadAxis,      // gamepad 0's axis, 0..500
    RoomMouse,    // the mouse in room coordinates, a 32-bit signed value
    WindowMouse,  // the mouse in window-client coordinates, 0..16383
    Wheel,        // the wheel turned this frame, one bit
    Key,          // a keyboard key held, one bit
};

// The encoded ranges of the scaled fields: an analogue button's 0..1 and an axis's -1..1 become
// 0..250 and 0..500; window positions are sent in the bits that 16000 needs.
constexpr int32_t ROLLBACK_INPUT_ANALOGUE_RANGE = 250;
constexpr int32_t ROLLBACK_INPUT_AXIS_RANGE = 500;
constexpr int32_t ROLLBACK_INPUT_WINDOW_RANGE = 16000;
// A session carries at most 30 bytes of input per player.
constexpr int32_t ROLLBACK_INPUT_MAX_BITS = 30 * 8;

InputFieldKind RollbackInput_FieldKind(int32_t code);
// The field's width in bits: 1, 8, 9, 32 or 14.
int32_t RollbackInput_FieldWidth(int32_t code);

// Replaces the definition with the struct's variables: a number is a code, an array gives a code per
// number under the same name. Errors are script errors: an empty struct and a duplicate code change
// nothing, nor does a definition above ROLLBACK_INPUT_MAX_BITS; a value that is no number (or an
// array element that is none) is skipped. The entries end sorted by code.
void RollbackInput_Define(KVObjectBase* definition);
// Replaces the mock list of a player (entries in the struct's order, duplicates allowed).
void RollbackInput_DefineMock(int32_t playerId, KVObjectBase* definition);
// The twelve default keys when the definition is empty.
void RollbackInput_UseDefaultDefinition();

// The definition, sorted by code, and its record size in bytes.
const std::vector<InputDefinitionEntry>& RollbackInput_GetDefinition();
int32_t RollbackInput_GetInputSize();
// A player's mock list, or null when it has none.
const std::vector<InputDefinitionEntry>* RollbackInput_GetMockDefinition(int32_t playerId);
void RollbackInput_ClearMockDefinitions();

// The definition, the size and the mocks back to the start-up state: for tests.
void RollbackInput_ResetDefinitionsForTests();
