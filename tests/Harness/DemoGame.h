// The demo game's data file: one room holding one object whose create and step events call a script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What to put in the demo (the tests vary it).
struct DemoGameOptions {
    std::string gameName = "TandrelDemo";
    std::string displayName = "Tandrel demo";
    uint32_t width = 640;
    uint32_t height = 480;
    float gameSpeed = 30.0f;
    // The create event divides by zero instead of calling the script: an uncaught script error.
    bool failInCreate = false;
    // Calls a function that does not exist: the file cannot be loaded.
    bool unknownFunction = false;
    // A built-in taking no arguments that the create and step events call first (empty: none).
    std::string builtin;
    // The create event calls game_end with this code before anything else (none: it does not).
    std::optional<int16_t> endCode;
    // Byte code (assembler text, ending in exit.i) that the create event runs instead of its calls
    // (empty: none).
    std::string createAssembly;
    // The header's room order (the demo has room 0 only).
    std::vector<uint32_t> roomOrder = {0};
};

// The finished data file image.
std::vector<uint8_t> DemoGame_Build(const DemoGameOptions& options = DemoGameOptions());

// Names the demo's code carries (seen in the script-call trace).
constexpr const char* DEMO_SCRIPT_NAME = "scr_demo_tick";
constexpr const char* DEMO_OBJECT_NAME = "obj_demo";
constexpr const char* DEMO_ROOM_NAME = "rm_demo";
