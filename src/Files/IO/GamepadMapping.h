// The gamepad mapping database: one mapping record, the line format, its parsers, sources and lookup.
#pragma once

#include <cstdint>
#include <string>

// Entry kinds of a mapping key.
enum GamepadMappingKind : int32_t {
    GAMEPAD_MAP_UNMAPPED = 0,
    GAMEPAD_MAP_AXIS = 1,
    GAMEPAD_MAP_BUTTON = 2,
    GAMEPAD_MAP_HAT = 3,
};
// Entry flags: the source half of an axis and its inversion.
constexpr int32_t GAMEPAD_MAP_POSITIVE = 1;
constexpr int32_t GAMEPAD_MAP_NEGATIVE = 2;
constexpr int32_t GAMEPAD_MAP_INVERTED = 4;

// One entry per key of the key table, in table order.
constexpr int32_t GAMEPAD_MAPPING_KEYS = 40;
// Key indices the mapping evaluation and the mapped layout name.
enum GamepadMappingKey : int32_t {
    GAMEPAD_KEY_LEFTX = 16,
    GAMEPAD_KEY_LEFTY = 19,
    GAMEPAD_KEY_RIGHTX = 22,
    GAMEPAD_KEY_RIGHTY = 25,
};

// Platform values of a record.
constexpr int32_t GAMEPAD_PLATFORM_WINDOWS = 0;
constexpr int32_t GAMEPAD_PLATFORM_MACOS = 1;
constexpr int32_t GAMEPAD_PLATFORM_ANDROID = 4;
constexpr int32_t GAMEPAD_PLATFORM_LINUX = 6;

// A device GUID is this many bytes.
constexpr int32_t GAMEPAD_GUID_BYTES = 16;

struct GamepadMappingEntry {
    int32_t kind;
    int32_t index;
    int32_t hatMask;
    int32_t flags;
};

class GamepadMapping {
public:
    GamepadMapping(const char* guidText, const char* nameText);

    GamepadMapping* next = nullptr;
    std::string guid;
    std::string name;
    int32_t platform;
    // Set while the database owns the record; clear while a pad owns it.
    int32_t inDatabase = 0;
    GamepadMappingEntry entries[GAMEPAD_MAPPING_KEYS];
};

// The key text of entry index (0..39).
const char* GamepadMapping_KeyName(int32_t index);
// The entry index of a key (matched without case), or -1.
int32_t GamepadMapping_KeyIndex(const char* key);

// One line into a new record that is not in the database (null when it has fewer than two commas).
GamepadMapping* GamepadMapping_ParseLine(const char* line);
// Every line of the text into the database; the number added (0 for no buffer).
int32_t GamepadMapping_ParseText(const char* buffer, int32_t length);
// Each text of a list ended by null, as one line, into the database; the number added.
int32_t GamepadMapping_AddList(const char* const* lines);
// The named file from the save area, else the bundle, into the database; the number added.
int32_t GamepadMapping_LoadFile(const char* fileName);
// Puts a record at the front of the database, which then owns it.
void GamepadMapping_AddToDatabase(GamepadMapping* record);
// The newest record of the running platform for a device GUID, or null.
GamepadMapping* GamepadMapping_Find(const uint8_t guid[GAMEPAD_GUID_BYTES]);
// The record written back as a line (ends with a comma).
std::string GamepadMapping_ToString(const GamepadMapping* record);
// Clears used[0..size) and sets entry N for every axis (button) entry whose index N is below size.
void GamepadMapping_MarkUsedAxes(const GamepadMapping* record, uint8_t* used, int32_t size);
void GamepadMapping_MarkUsedButtons(const GamepadMapping* record, uint8_t* used, int32_t size);
// The 32 lower-case hex digits of a GUID.
std::string GamepadMapping_GuidText(const uint8_t guid[GAMEPAD_GUID_BYTES]);

// The database's front record (newest first).
GamepadMapping* GamepadMapping_Head();
// Reads the three sources in order: the built-in rows, "gamecontrollerdb.txt", SDL_GAMECONTROLLERCONFIG.
void GamepadMapping_LoadSources();
// The same once per process (pads keep pointers into the database across runs). Called when the
// gamepads start, once the game's bundle and save area are known: the built-ins are registered
// before the game file is found, when "gamecontrollerdb.txt" could not be looked for.
void GamepadMapping_LoadSourcesOnce();
// Frees every record of the database (tests and shutdown).
void GamepadMapping_FreeAll();
