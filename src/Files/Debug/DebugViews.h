// Debug views: the overlay's script-built windows, their sections and controls, and the creators the dbg_ built-ins call.
#pragma once

#include "Files/Debug/DbgControl.h"
#include "Files/Debug/DebugOverlay.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

struct DBGView;

// A collapsible header of a view holding controls in creation order.
struct DBGSection {
    std::string name;
    bool open = true;
    DBGView* view = nullptr;
    std::list<std::unique_ptr<DBGControl>> controls;
};

// A window of the overlay holding sections in creation order.
struct DBGView {
    std::string name;
    bool visible = true;
    bool collapsed = false;
    int32_t x = -1;
    int32_t y = -1;
    int32_t width = 0;
    int32_t height = 0;
    std::list<std::unique_ptr<DBGSection>> sections;
    DBGSection* current = nullptr;
};

// The overlay flags the creators set: the overlay open and its "DebugView" window shown.
constexpr uint32_t DEBUG_OVERLAY_VIEWS_SHOWN = DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_VIEWS_WINDOW;

// The creators place the new control at the end of the current view's current section (making a
// "Default" view and a "Default" section when there is none). Reference arguments are handles; a
// handle naming no reference creates nothing (null), except for texts and separators, which take it
// as no reference. A null label takes the reference's name.
DBGControl* DbgButton_Create(const char* label, int32_t callback, int32_t width, int32_t height);
DBGControl* DbgCheckBox_Create(const char* label, int32_t ref);
DBGControl* DbgColour_Create(const char* label, int32_t ref);
DBGControl* DbgDropDown_Create(const char* label, int32_t ref, const char* items);
// names and values hold count entries; the values are copied.
DBGControl* DbgDropDown_CreateFromArrays(const char* label, int32_t ref, int32_t count, const char* const* names,
                                         const RValue* values);
DBGControl* DbgSameLine_Create();
DBGControl* DbgSlider_Create(const char* label, int32_t ref, double minimum, double maximum, double step);
DBGControl* DbgSliderInt_Create(const char* label, int32_t ref, int32_t minimum, int32_t maximum, int32_t step);
DBGControl* DbgSprite_Create(const char* label, int32_t sprite, int32_t frame, int32_t width, int32_t height);
// The label is always the sprite reference's name.
DBGControl* DbgSpriteButton_Create(int32_t callback, int32_t sprite, int32_t frame, int32_t width, int32_t height,
                                   int32_t x, int32_t y, int32_t subWidth, int32_t subHeight, uint32_t background,
                                   uint32_t tint);
DBGControl* DbgText_Create(const char* label, int32_t ref);
DBGControl* DbgTextInput_Create(const char* label, int32_t ref, const char* type);
// alignment 0 left, 1 centre, 2 right.
DBGControl* DbgTextSeparator_Create(const char* label, int32_t ref, int32_t alignment);
DBGControl* DbgWatch_Create(const char* label, int32_t ref);
// Inserted after the current view's current section, and made current.
DBGSection* DbgSection_Create(const char* name, bool open);
// Appended to the view list, and made current.
DBGView* DbgView_Create(const char* name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height);

// The objects are looked for in the lists before anything of them is read: stale pointers are
// simply not found.
bool DbgControl_Delete(const void* control);
bool DbgControl_Exists(const void* control);
bool DbgSection_Delete(const void* section);
bool DbgSection_Exists(const void* section);
bool DbgSection_SetCurrent(const void* section);
bool DbgView_Delete(const void* view);
bool DbgView_Exists(const void* view);
bool DbgView_SetCurrent(const void* view);

// What the overlay reads.
const std::list<std::unique_ptr<DBGView>>& DebugViews_List();
DBGView* DebugViews_Current();

// dbg_add_font_glyphs: the font file's bytes kept for the overlay, which adds their glyphs when it
// builds its font atlas.
struct DebugFontGlyphs {
    std::vector<uint8_t> bytes;
    int32_t size;
    int32_t range;
};
void DebugView_AddFontGlyphs(const uint8_t* bytes, size_t count, int32_t size, int32_t range);
std::vector<DebugFontGlyphs> DebugView_TakeFontGlyphs();

// dbg_get_gamepad_input: the overlay's gamepad navigation setting (show_debug_overlay's): the gamepad
// it listens to, -3 for the first connected one, -1 while navigation is off.
constexpr int32_t DEBUG_GAMEPAD_ANY = -3;
constexpr int32_t DEBUG_GAMEPAD_NONE = -1;
int32_t DebugView_GetGamepadInput();

// Every view, section, control and pending glyph request gone (tests).
void DebugViews_ResetForTest();
