// The debug-view widget built-ins of the graphics family: views, sections, controls and debug references.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_RefCreate);
BUILTIN_FUNCTION(F_DbgView);
BUILTIN_FUNCTION(F_DbgSection);
BUILTIN_FUNCTION(F_DbgSlider);
BUILTIN_FUNCTION(F_DbgDropDown);
BUILTIN_FUNCTION(F_DbgWatch);
BUILTIN_FUNCTION(F_DbgSameLine);
BUILTIN_FUNCTION(F_DbgButton);
BUILTIN_FUNCTION(F_DbgTextInput);
BUILTIN_FUNCTION(F_DbgCheckbox);
BUILTIN_FUNCTION(F_DbgColour);
BUILTIN_FUNCTION(F_DbgText);
BUILTIN_FUNCTION(F_DbgTextSeparator);
BUILTIN_FUNCTION(F_DbgSprite);
BUILTIN_FUNCTION(F_DbgViewDelete);
BUILTIN_FUNCTION(F_DbgViewExists);
BUILTIN_FUNCTION(F_DbgSectionDelete);
BUILTIN_FUNCTION(F_DbgSectionExists);
BUILTIN_FUNCTION(F_DbgSliderInt);
BUILTIN_FUNCTION(F_DbgAddFontGlyphs);
BUILTIN_FUNCTION(F_DbgSpriteButton);
BUILTIN_FUNCTION(F_DbgSetView);
BUILTIN_FUNCTION(F_DbgSetSection);
BUILTIN_FUNCTION(F_DbgControlDelete);
BUILTIN_FUNCTION(F_DbgControlExists);
BUILTIN_FUNCTION(F_DbgGetGamepadInput);

// The next number of the hidden "@@DbgRef%d@@" globals that keep functions given to buttons (tests).
int32_t Dbg_NextHiddenNumber();
void Dbg_ResetHiddenNumbersForTest();
