// DBGControl: one control of a debug view's section (its kind, label, references and kind settings).
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>
#include <string>
#include <vector>

struct DbgRef;
struct DBGSection;

enum class DbgControlKind : int32_t {
    Button,
    CheckBox,
    Colour,
    DropDown,
    SameLine,
    Slider,
    SliderInt,
    Sprite,
    SpriteButton,
    Text,
    TextInput,
    TextSeparator,
    Watch,
};

// The value types of text inputs.
constexpr int32_t DBG_INPUT_STRING = 1;
constexpr int32_t DBG_INPUT_INT64 = 2;
constexpr int32_t DBG_INPUT_REAL = 3;

// The overlay draws a control from these; the settings a kind does not use stay at their defaults.
struct DBGControl {
    DBGControl(DbgControlKind kind, const char* label, DbgRef* ref);
    ~DBGControl();
    DBGControl(const DBGControl&) = delete;
    DBGControl& operator=(const DBGControl&) = delete;

    DbgControlKind kind;
    uint32_t id;         // unique, from a process-wide counter
    bool fullRow;        // fills the row (no label column)
    std::string label;
    DbgRef* ref;         // not owned; the sprite of the sprite kinds
    DBGSection* section = nullptr;

    int32_t width = 0;   // buttons and sprites
    int32_t height = 0;
    double minimum = 0.0;  // sliders
    double maximum = 0.0;
    double step = 0.0;
    DbgRef* frameRef = nullptr;     // sprite kinds
    DbgRef* callbackRef = nullptr;  // sprite buttons
    int32_t subX = 0;               // sprite buttons: the frame's sub-rectangle and colours
    int32_t subY = 0;
    int32_t subWidth = 0;
    int32_t subHeight = 0;
    uint32_t background = 0;
    uint32_t tint = 0;
    int32_t valueType = DBG_INPUT_STRING;  // text inputs
    float alignment = 0.0f;                // text separators: 0, 0.5 or 1
    // Drop-downs: the item names, and their values as numbers (text form) or a script array (array
    // form) whose holder is a permanent root while the control lives.
    std::vector<std::string> itemNames;
    std::vector<int64_t> itemNumbers;
    RValue itemValues = RValue_MakeUndefined();
    KVObjectBase* itemRoot = nullptr;
};

// The drop-down item text "a:5,b,c:10,d": names, and values where given (atoi), else the previous one
// plus 1 (the first defaults to 0).
void DbgDropDown_ParseItems(const char* text, std::vector<std::string>& names, std::vector<int64_t>& values);
// The text input's value type from the first character of its type text.
int32_t DbgTextInput_TypeOf(const char* type);
