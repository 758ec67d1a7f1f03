// DebugViewDraw: the table of control classes (how each kind draws and what it keeps in its section's settings) and the drawing of a script-made view with its sections.
#pragma once

#include "Files/Debug/DbgControl.h"

struct DBGSection;
struct DBGView;
struct json_object;

struct DbgControlClass {
    DbgControlKind kind;
    void (*draw)(DBGControl& control);
    // Null for kinds that keep no settings.
    void (*save)(const DBGControl& control, json_object* settings);
    void (*load)(const DBGControl& control, const char* key, json_object* value);
};

// The row of a kind.
const DbgControlClass& DbgControl_ClassOf(DbgControlKind kind);

// One view as a window of its own (nothing while it is hidden).
void DebugView_DrawView(DBGView& view);
// One section: its header with the Copy and Paste buttons, then, when open, its controls in one
// column for full-row controls and two (label, widget) for the others.
void DebugView_DrawSection(DBGSection& section);
