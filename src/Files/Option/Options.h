// The game's options: the OPTN chunk, the options INI settings applied before graphics, and the game-file dialog.
#pragma once

#include <cstdint>

class IniFile;

// The option record and the settings of other subsystems that the options write.
struct GameOptions {
    bool fullscreen;
    bool storedFlags[5];  // option bits 1, 3, 5, 20 and 22
    uint32_t windowColour;
    int32_t versionMajor;
    int32_t versionMinor;
    int32_t versionBuild;
    int32_t versionRevision;
    int32_t constantCount;
    const char** constantNames;  // texts inside the game data image
    const char** constantValues;
    bool showCursor;
    bool altEnterSwitchesFullscreen;
    bool freezeWhenInactive;
    bool wholePixelBoxes;  // the integer collision mode: g_bIntegerCollision follows it
    bool sandboxOff;
    bool strictJson;
    bool audioErrorsRaise;
    bool deprecatedAllowed;
    float primitiveOffsetX;
    float primitiveOffsetY;
    uint32_t drawColour;
    uint32_t defaultDrawColour;
    bool singleVertexBuffer;
    bool noVertexBuffer;
};

const GameOptions& Option_Get();
// The values before any game (tests and restart).
void Option_Reset();

// Before any chunk: the option record's defaults; error dialogs on again (undoing "-noerrors").
void Option_Init();
// OPTN chunk loader.
bool Option_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
// Told as Option_Load ends: the draw colour and the primitives' pixel offsets (the drawing code's, set
// at start-up); null: none.
using OptionsLoadedListener = void (*)(uint32_t drawColour, float offsetX, float offsetY);
void Option_SetLoadedListener(OptionsLoadedListener listener);
OptionsLoadedListener Option_GetLoadedListener();
// Options INI: pre-graphics extension calls, vertex-buffer method, alternate sync, sleep margin.
void Option_PreGraphicsInit(const IniFile* ini);
// Asks for a game file with the open-file dialog; a UTF-8 heap text (memory manager) or null.
char* Runner_PickGameFile();
// Test hook answering the dialog instead of showing it (null: the dialog shows).
using PickGameFileHook = const char* (*)();
// Returns the hook it replaces.
PickGameFileHook Option_SetPickGameFileHook(PickGameFileHook hook);
