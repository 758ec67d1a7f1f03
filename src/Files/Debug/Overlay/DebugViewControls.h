// DebugViewControls: what the debug views' controls compute from their values before the library draws them (whole numbers, colours, slider ranges, drop-down choices, sprite frames and rectangles, edit buffers) and their settings as JSON.
#pragma once

#include "Files/Code/Script.h"
#include "Files/Debug/DbgControl.h"

#include <cstdint>
#include <string>

struct DBGSection;
struct DbgRef;
struct json_object;

// A script number as a 32-bit whole number: toward zero, saturated at the range's ends, NaN 0.
int32_t DbgValue_ToInt32(const RValue& value);

// A colour value: the number saturated into -2^31 .. 2^32 - 1 and taken as 32 bits (so -1 and
// 0xFFFFFFFF are both white, NaN is 0).
uint32_t DbgColour_FromValue(const RValue& value);
// The colour written back: red, green and blue (0..1 each) in the low three bytes, red lowest, and
// the alpha byte of the colour read.
int64_t DbgColour_Compose(const float rgb[3], uint32_t previous);

// A slider's range as the library takes it. A positive step makes an integer slider over the step
// numbers 0 .. steps; a zero or negative step a continuous slider from minimum to maximum. The ends
// stay inside half the type's range, which is what the library's sliders accept.
struct DbgSliderRange {
    bool stepped;
    int32_t steps;      // stepped: the last step number
    double minimum;     // continuous: the ends, clamped
    double maximum;
};
DbgSliderRange DbgSlider_Range(double minimum, double maximum, double step, bool whole);
// The step number nearest to the value (stepped sliders), inside 0 .. steps.
int32_t DbgSlider_StepOf(double value, double minimum, double step, int32_t steps);

// The drop-down item shown for the value: the first whose value equals it, else 0.
int32_t DbgDropDown_Selected(const DBGControl& control, const RValue& value);

// The frame a frame number shows: its floor modulo the count (0 for no frames).
int32_t DbgSprite_FrameOf(int32_t frame, int32_t count);
// A rectangle inside a page entry of the given size.
struct DbgRect {
    int32_t x, y, width, height;
};
// The sprite button's sub-rectangle: a negative x or y counts as 0, one past the entry's size as 0;
// a size below 1 is the entry's; the size is cut to end inside the entry.
DbgRect DbgSprite_SubRect(int32_t entryWidth, int32_t entryHeight, int32_t x, int32_t y, int32_t width,
                          int32_t height);
// The displayed size: the control's when at least 1, else the entry's (the height scaled with the
// width). False for an entry without width: nothing is drawn.
bool DbgSprite_DisplaySize(int32_t entryWidth, int32_t entryHeight, int32_t width, int32_t height, float* shownWidth,
                           float* shownHeight);

// The text input's buffer: this many bytes with the terminator.
constexpr int32_t DBG_TEXT_INPUT_BYTES = 1024;
// Copies at most capacity - 1 bytes of the text, cut before a character that would not fit whole.
void DbgText_Fill(char* buffer, int32_t capacity, const char* text);
// The value's text, "unset" for an unset value.
std::string DbgText_OfValue(const RValue& value);
// The text written back by the input's type: a string, a 64-bit integer or a real.
RValue DbgTextInput_Parse(int32_t valueType, const char* text);

// The reference's value into the object under the reference's name (nothing when it cannot be read).
void DbgSetting_Save(const DbgRef* ref, json_object* settings);
// Written through the reference when the key is its name.
void DbgSetting_Load(const DbgRef* ref, const char* key, json_object* value);
// A control's value into the object under its reference's name (both references for sprites); a
// value that cannot be read adds nothing.
void DbgControl_SaveSetting(const DBGControl& control, json_object* settings);
// The member written through the control's reference whose name is the key (either for sprites).
void DbgControl_LoadSetting(const DBGControl& control, const char* key, json_object* value);
// The section's settings as pretty-printed JSON text.
std::string DbgSection_SettingsText(const DBGSection& section);
// Offers every member of the JSON object to every control; a text that is no JSON object changes
// nothing and gives false.
bool DbgSection_ApplySettingsText(const DBGSection& section, const char* text);
