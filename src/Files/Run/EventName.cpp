// Event and key names.
#include "Files/Run/EventName.h"

#include <cstdio>

#include "Files/Object/CObject.h"

namespace {

// Room for the longest event name with an object or key name in it.
constexpr int kEventNameBytes = 512;
// Key names are short fixed patterns or table entries with no user text in them, so this can be
// far smaller than the event buffer.
constexpr int kKeyNameBytes = 64;

// Stands for a whole event type without a name, whereas kUnknown fills in for just the number or
// key inside an otherwise named event.
constexpr const char* kUnknownEvent = "<Unknown Event>";
constexpr const char* kUnknown = "<unknown>";

// Values 11 to 13 have no enumerator here, so Event_GetName answers them with kUnknownEvent, as it
// does the negative and very large special types.
enum EventType : int32_t {
    kCreate = 0,
    kDestroy = 1,
    kAlarm = 2,
    kStep = 3,
    kCollision = 4,
    kKeyboard = 5,
    kMouse = 6,
    kOther = 7,
    kDraw = 8,
    kKeyPress = 9,
    kKeyRelease = 10,
    kPreCreate = 14,
};

// Numbers of the "other" type from which on the asynchronous events begin.
constexpr int32_t kFirstAsyncNumber = 60;
constexpr int32_t kLastAsyncNumber = 80;

// Per thread: reports are formatted on any thread.
thread_local char g_eventName[kEventNameBytes];
// Kept apart from g_eventName because keyboard events format a key name into the event name; with
// one shared buffer, snprintf would read and write the same memory, which is undefined.
thread_local char g_keyName[kKeyNameBytes];

struct NumberName {
    int32_t number;
    const char* name;
};

// The numbering has gaps, such as 12 to 15 and 20, and FindName turns those into "<unknown>".
// Numbers are matched by value and not by position, so an entry can be added without filling a
// gap.
const NumberName kMouseNames[] = {
    {0, "Left Button"}, {1, "Right Button"}, {2, "Middle Button"}, {3, "No Button"},
    {4, "Left Pressed"}, {5, "Right Pressed"}, {6, "Middle Pressed"}, {7, "Left Released"},
    {8, "Right Released"}, {9, "Middle Released"}, {10, "Mouse Enter"}, {11, "Mouse Leave"},
    {16, "Joystick 1 Left"}, {17, "Joystick 1 Right"}, {18, "Joystick 1 Up"}, {19, "Joystick 1 Down"},
    {21, "Joystick 1 Button 1"}, {22, "Joystick 1 Button 2"}, {23, "Joystick 1 Button 3"},
    {24, "Joystick 1 Button 4"}, {25, "Joystick 1 Button 5"}, {26, "Joystick 1 Button 6"},
    {27, "Joystick 1 Button 7"}, {28, "Joystick 1 Button 8"},
    {31, "Joystick 2 Left"}, {32, "Joystick 2 Right"}, {33, "Joystick 2 Up"}, {34, "Joystick 2 Down"},
    {36, "Joystick 2 Button 1"}, {37, "Joystick 2 Button 2"}, {38, "Joystick 2 Button 3"},
    {39, "Joystick 2 Button 4"}, {40, "Joystick 2 Button 5"}, {41, "Joystick 2 Button 6"},
    {42, "Joystick 2 Button 7"}, {43, "Joystick 2 Button 8"},
    {50, "Glob Left Button"}, {51, "Glob Right Button"}, {52, "Glob Middle Button"},
    {53, "Glob Left Pressed"}, {54, "Glob Right Pressed"}, {55, "Glob Middle Pressed"},
    {56, "Glob Left Released"}, {57, "Glob Right Released"}, {58, "Glob Middle Released"},
    {60, "Mouse Wheel Up"}, {61, "Mouse Wheel Down"},
};

// Ends below 60, since OtherEventName sends every number from kFirstAsyncNumber on to kAsyncNames;
// an entry of 60 or more placed here would not be found.
const NumberName kOtherNames[] = {
    {0, "Outside Room"}, {1, "Intersect Boundary"}, {2, "Game Start"}, {3, "Game End"},
    {4, "Room Start"}, {5, "Room End"}, {6, "No More Lives"}, {7, "Animation End"},
    {8, "End Of Path"}, {9, "No More Health"},
    {10, "User Defined 0"}, {11, "User Defined 1"}, {12, "User Defined 2"}, {13, "User Defined 3"},
    {14, "User Defined 4"}, {15, "User Defined 5"}, {16, "User Defined 6"}, {17, "User Defined 7"},
    {18, "User Defined 8"}, {19, "User Defined 9"}, {20, "User Defined 10"}, {21, "User Defined 11"},
    {22, "User Defined 12"}, {23, "User Defined 13"}, {24, "User Defined 14"}, {25, "User Defined 15"},
    {30, "Close Button"},
    {40, "Outside View 0"}, {41, "Outside View 1"}, {42, "Outside View 2"}, {43, "Outside View 3"},
    {44, "Outside View 4"}, {45, "Outside View 5"}, {46, "Outside View 6"}, {47, "Outside View 7"},
    {50, "Boundary View 0"}, {51, "Boundary View 1"}, {52, "Boundary View 2"}, {53, "Boundary View 3"},
    {54, "Boundary View 4"}, {55, "Boundary View 5"}, {56, "Boundary View 6"}, {57, "Boundary View 7"},
    {58, "Animation Update"},
};

// Numbers 60 and 61 also occur in kMouseNames with other meanings, so the event type has to pick
// the table before the number is looked up.
const NumberName kAsyncNames[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"}, {63, "Dialog"}, {67, "Cloud"},
    {68, "Networking"}, {69, "Steam"}, {70, "Social"}, {71, "Push"}, {72, "Save-Load"},
    {73, "Audio Recording"}, {74, "Audio Playback"}, {75, "System Event"}, {80, "Audio Playback Ended"},
};

// Letters, digits, keypad digits and function keys are missing on purpose: Key_GetName builds
// those names from their code ranges before it comes to this table.
const NumberName kKeyNames[] = {
    {0, "<no key>"}, {1, "<any key>"}, {8, "<Backspace>"}, {9, "<Tab>"}, {13, "<Enter>"},
    {16, "<Shift>"}, {17, "<Ctrl>"}, {18, "<Alt>"}, {27, "<Escape>"}, {32, "<Space>"},
    {33, "<Page Up>"}, {34, "<Page Down>"}, {35, "<End>"}, {36, "<Home>"}, {37, "<Left>"},
    {38, "<Up>"}, {39, "<Right>"}, {40, "<Down>"}, {45, "<Insert>"}, {46, "<Delete>"},
    {106, "Keypad *"}, {107, "Keypad +"}, {109, "Keypad -"}, {110, "Keypad ."}, {111, "Keypad /"},
};

// Taking the array by reference lets N be deduced, so each table is scanned to its true end
// without a separate count. The result is a string literal and is never null.
template <size_t N>
const char* FindName(const NumberName (&table)[N], int32_t number)
{
    for (const NumberName& entry : table) {
        if (entry.number == number) {
            return entry.name;
        }
    }
    return kUnknown;
}

// The format must hold exactly one %s, and text must not point into g_eventName, which is being
// written. Text that is too long is cut at 511 characters plus the zero. The next formatted name
// on the same thread overwrites the result.
const char* Formatted(const char* format, const char* text)
{
    std::snprintf(g_eventName, sizeof g_eventName, format, text);
    return g_eventName;
}

const char* OtherEventName(int32_t number)
{
    if (number >= kFirstAsyncNumber) {
        // Number 62 gives "Async Event: HTTP"; 64 lies in the range but has no entry, and 81 is
        // past the range, so both give "Async Event: <unknown>".
        return Formatted("Async Event: %s", number <= kLastAsyncNumber ? FindName(kAsyncNames, number) : kUnknown);
    }
    return Formatted("Other Event: %s", FindName(kOtherNames, number));
}

}  // namespace

// Returns either a literal or this thread's g_eventName, so a caller that needs the name beyond
// the next call on the thread has to copy it. What number means depends on type: an alarm, an
// object index, a key code or a table number.
const char* Event_GetName(int32_t type, int32_t number)
{
    switch (type) {
    case kCreate:
        return "Create Event";
    case kDestroy:
        return "Destroy Event";
    case kAlarm:
        std::snprintf(g_eventName, sizeof g_eventName, "Alarm Event for alarm %d", number);
        return g_eventName;
    case kStep:
        // The subtype is printed as a plain number, so subtype 2 gives " Step Event2", leading
        // space included.
        std::snprintf(g_eventName, sizeof g_eventName, " Step Event%d", number);
        return g_eventName;
    case kCollision:
        // The subtype is the index of the object collided with.
        return Formatted("Collision Event with %s", Object_GetName(number));
    case kKeyboard:
        // The key name sits in g_keyName while the sentence is written to g_eventName: code 65
        // first becomes "A-key", then "Keyboard Event for A-key Key".
        return Formatted("Keyboard Event for %s Key", Key_GetName(number));
    case kMouse:
        return Formatted("Mouse Event for %s", FindName(kMouseNames, number));
    case kOther:
        return OtherEventName(number);
    case kDraw:
        return "Draw Event";
    case kKeyPress:
        return Formatted("Key Press Event for %s Key", Key_GetName(number));
    case kKeyRelease:
        return Formatted("Key Release Event for %s Key", Key_GetName(number));
    case kPreCreate:
        return "PreCreate Event";
    default:
        return kUnknownEvent;
    }
}

// The result may lie in g_keyName, which a later call on the same thread overwrites.
const char* Key_GetName(int32_t code)
{
    // These codes equal the ASCII values of digits and capitals, 48 to 57 and 65 to 90. Lower-case
    // characters must not be passed: 'a' is 97, which the keypad range below would name
    // "Keypad-1".
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) {
        std::snprintf(g_keyName, sizeof g_keyName, "%c-key", static_cast<char>(code));
        return g_keyName;
    }
    constexpr int32_t kFirstKeypadDigit = 96;
    constexpr int32_t kLastKeypadDigit = 105;
    constexpr int32_t kFirstFunctionKey = 112;
    constexpr int32_t kLastFunctionKey = 123;
    if (code >= kFirstKeypadDigit && code <= kLastKeypadDigit) {
        // Code 96 is keypad digit 0, so 101 gives "Keypad-5". The keypad's operator keys, from 106
        // on, come from the table.
        std::snprintf(g_keyName, sizeof g_keyName, "Keypad-%d", code - kFirstKeypadDigit);
        return g_keyName;
    }
    if (code >= kFirstFunctionKey && code <= kLastFunctionKey) {
        // The + 1 is needed because function keys count from 1: 112 gives "F1" and 123 gives
        // "F12".
        std::snprintf(g_keyName, sizeof g_keyName, "F%d", code - kFirstFunctionKey + 1);
        return g_keyName;
    }
    // Reached by codes outside the computed ranges; one that is not listed either, such as 108,
    // ends as "<unknown>".
    return FindName(kKeyNames, code);
}
