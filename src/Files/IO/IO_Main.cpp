// Keyboard and mouse state: the window side the handlers write, the game side the frame reads, and the update between them.
#include "Files/IO/IO_Main.h"

#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/IO/InputClear.h"
#include "Files/IO/GamepadXInput.h"
#include "Files/IO/InputDevices.h"
#include "Files/IO/InputRecording.h"
#include "Files/IO/LittleEndianCursor.h"
#include "Files/IO/PointerTable.h"
#include "Files/IO/Window/RawMouse.h"
#include "Files/IO/VirtualKeys.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/UTF8.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>

namespace {

// The extra cell holds the terminating zero, so a string of full length still ends inside the
// array.
constexpr int STRING_CELLS = IO_KEYBOARD_STRING_MAX + 1;
// A string this long is cut back to its last character before the next one is typed.
constexpr int STRING_CUT_BACK_LENGTH = IO_KEYBOARD_STRING_MAX - 1;
// Up to four UTF-8 bytes per character and the terminator.
constexpr int STRING_UTF8_BYTES = IO_KEYBOARD_STRING_MAX * 4 + 1;
constexpr int KEY_BACKSPACE = 8;
constexpr int FIRST_PRINTABLE = 32;
constexpr int KEY_SHIFT = 16;
constexpr int KEY_LEFT_SHIFT = 160;
constexpr int KEY_RIGHT_SHIFT = 161;
// Bit 0 of a device's button word: button 1 held; bit 29: a script cleared the button.
constexpr uint32_t DEVICE_BUTTON_1 = 0x1;
constexpr uint32_t DEVICE_BUTTON_CLEARED = 0x20000000;
// U+FFFD, the Unicode replacement character, is stored in place of a lone surrogate or an invalid
// cell, so the string can always be written as UTF-8.
constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// down is the state of a key, while pressed and released are edges. On the game side the edges
// live for one update; on the window side they stay latched until a poll has taken them. Bytes
// rather than bools let frames and records copy the arrays whole.
struct KeyArrays {
    uint8_t down[IO_KEY_COUNT];
    uint8_t pressed[IO_KEY_COUNT];
    uint8_t released[IO_KEY_COUNT];
};

// What the game reads during a frame. It changes when the window side is polled, when a frame or
// record is loaded, and through the setters and clears, so a read between updates gives a stable
// answer.
struct GameSide {
    KeyArrays keys;
    int lastKey;
    int currentKey;
    int lastChar;
    uint32_t keyboardString[STRING_CELLS];
    uint8_t mouseDown[IO_DEVICE_COUNT][IO_MOUSE_BUTTONS];
    uint8_t mousePressed[IO_DEVICE_COUNT][IO_MOUSE_BUTTONS];
    uint8_t mouseReleased[IO_DEVICE_COUNT][IO_MOUSE_BUTTONS];
    int mouseButton[IO_DEVICE_COUNT];
    int mouseLastButton[IO_DEVICE_COUNT];
    uint8_t wheelUp[IO_DEVICE_COUNT];
    uint8_t wheelDown[IO_DEVICE_COUNT];
    float wheelDeltaX[IO_DEVICE_COUNT];
    float wheelDeltaY[IO_DEVICE_COUNT];
    int mouseX;
    int mouseY;
};

// What the handlers write between two polls. It knows a single mouse; MouseDevice decides at poll
// time which device receives that mouse's edges.
struct WindowSide {
    KeyArrays keys;
    int lastKey;
    int currentKey;
    // The current key before the latest key down. IO_OnKeyUp returns to it when the newer key goes
    // up and this one is still held.
    int fallbackKey;
    int lastChar;
    uint32_t keyboardString[STRING_CELLS];
    // A high surrogate waiting for its low half.
    uint32_t pendingHighSurrogate;
    uint8_t mouseDown[IO_MOUSE_BUTTONS];
    uint8_t mousePressed[IO_MOUSE_BUTTONS];
    uint8_t mouseReleased[IO_MOUSE_BUTTONS];
    int mouseButton;
    int mouseLastButton;
    bool wheelUp;
    bool wheelDown;
    float wheelDeltaX;
    float wheelDeltaY;
    int mouseX;
    int mouseY;
    // One bit word per device as it stands now, next to the word of the last poll. PollButtonWords
    // compares the two to find the presses and releases of button 1.
    uint32_t deviceButtons[IO_DEVICE_COUNT];
    uint32_t previousDeviceButtons[IO_DEVICE_COUNT];
    // Set by IO_Init so that the first poll takes over what was already set on the game side
    // instead of overwriting it.
    bool firstPoll;
    bool doubleClickEnabled;
};

struct InputState {
    GameSide game;
    WindowSide window;
    // One length for both sides' keyboard strings.
    int keyboardStringLength;
    // These three flags are loaded by IO_SetKeyboardRecord and reset with the keyboard; the key
    // handlers and the poll do not touch them.
    bool anyKeyHeld;
    bool anyKeyPressed;
    bool anyKeyReleased;
    // Translates the key of a message to the key the game sees. Zeroed storage would send every
    // key to 0, so ResetKeyMap has to run before messages are handled.
    int keyMap[IO_KEY_COUNT];
    uint32_t updateCount;
    char utf8[STRING_UTF8_BYTES];
};

InputState g_IO = {};
IoEndListener g_endListener = nullptr;

bool ValidKey(int key)
{
    return key >= 0 && key < IO_KEY_COUNT;
}

// Buttons count from 1 while the arrays count from 0, so callers index with button - 1 after this
// check.
bool ValidButton(int button)
{
    return button >= 1 && button <= IO_MOUSE_BUTTONS;
}

bool ValidDevice(int device)
{
    return device >= 0 && device < IO_DEVICE_COUNT;
}

bool ValidMouse(int button, int device)
{
    return ValidButton(button) && ValidDevice(device);
}

// The length clamped to 0 through IO_KEYBOARD_STRING_MAX, so it can be used directly as an index
// for the next cell or the terminator.
int StringLength()
{
    int length = g_IO.keyboardStringLength;
    return length < 0 ? 0 : (length > IO_KEYBOARD_STRING_MAX ? IO_KEYBOARD_STRING_MAX : length);
}

void ClearKeyArrays(KeyArrays& keys)
{
    std::memset(&keys, 0, sizeof keys);
}

// Both sides have to be cleared together: with only the game side cleared, the next PollKeyboard
// would copy the window side's held keys back. The keyboard strings are left alone.
void ClearKeyboardBothSides()
{
    g_IO.game.lastKey = g_IO.game.currentKey = g_IO.game.lastChar = 0;
    g_IO.window.lastKey = g_IO.window.currentKey = g_IO.window.lastChar = 0;
    g_IO.window.fallbackKey = 0;
    g_IO.anyKeyHeld = g_IO.anyKeyPressed = g_IO.anyKeyReleased = false;
    ClearKeyArrays(g_IO.game.keys);
    ClearKeyArrays(g_IO.window.keys);
}

// Clears only the game side and leaves the wheel deltas. Callers also have to clear the device's
// button word, and the window mouse for device 0, or the next poll restores the state.
void ClearGameDevice(int device)
{
    GameSide& game = g_IO.game;
    game.mouseLastButton[device] = 0;
    game.mouseButton[device] = 0;
    std::memset(game.mouseDown[device], 0, IO_MOUSE_BUTTONS);
    std::memset(game.mousePressed[device], 0, IO_MOUSE_BUTTONS);
    std::memset(game.mouseReleased[device], 0, IO_MOUSE_BUTTONS);
    game.wheelUp[device] = 0;
    game.wheelDown[device] = 0;
}

// The mouse position and wheel deltas stay, since they describe movement rather than buttons.
void ClearWindowMouse()
{
    WindowSide& window = g_IO.window;
    window.mouseLastButton = 0;
    window.mouseButton = 0;
    std::memset(window.mouseDown, 0, sizeof window.mouseDown);
    std::memset(window.mousePressed, 0, sizeof window.mousePressed);
    std::memset(window.mouseReleased, 0, sizeof window.mouseReleased);
    window.wheelUp = false;
    window.wheelDown = false;
}

// Both keyboard strings emptied, keys, device 0 of both sides and its bit word; devices 1-9 kept.
void ClearAll()
{
    g_IO.game.keyboardString[0] = 0;
    g_IO.window.keyboardString[0] = 0;
    // A half pair from before the clear must not join with the first character typed after it.
    g_IO.window.pendingHighSurrogate = 0;
    g_IO.keyboardStringLength = 0;
    ClearKeyboardBothSides();
    ClearGameDevice(0);
    ClearWindowMouse();
    g_IO.window.deviceButtons[0] = 0;
}

// The first of pointer slots 0-9 that the left button opened (id 0, in use), or -1.
int MouseSlot()
{
    for (int slot = 0; slot < IO_DEVICE_COUNT; ++slot) {
        const PointerSlot& entry = PointerTable_Get()[slot];
        if (entry.pointerId == 0 && (entry.state & POINTER_IN_USE) != 0) {
            return slot;
        }
    }
    return -1;
}

// Writes no terminator; the caller sets it once its changes are done. The cut-back has to run
// first so that there is room for both the cell and the terminator.
void AppendCell(uint32_t cell)
{
    int length = StringLength();
    g_IO.window.keyboardString[length] = cell;
    g_IO.keyboardStringLength = length + 1;
}

// Before a character is typed: a full window string is cut back to its last character. The length after.
int CutBackWhenFull()
{
    int length = StringLength();
    if (length >= STRING_CUT_BACK_LENGTH) {
        // The last character moves to cell 0 and the length becomes 1, so the next typed character
        // lands in cell 1 and the string then holds two.
        g_IO.window.keyboardString[0] = g_IO.window.keyboardString[length - 1];
        length = 1;
        g_IO.keyboardStringLength = 1;
    }
    return length;
}

// The copy runs from the game side to the window side, the opposite of what the name suggests.
// PollKeyboard and PollSystemMouse then copy the same values back, so settings made before the
// first poll survive it. The keyboard string's length needs no copy because both sides share it.
void CopyWindowToGameFirstPoll()
{
    GameSide& game = g_IO.game;
    WindowSide& window = g_IO.window;
    window.lastChar = game.lastChar;
    std::memcpy(window.keyboardString, game.keyboardString, sizeof window.keyboardString);
    window.lastKey = game.lastKey;
    window.currentKey = game.currentKey;
    window.keys = game.keys;
    window.mouseLastButton = game.mouseLastButton[0];
    window.mouseButton = game.mouseButton[0];
    std::memcpy(window.mouseDown, game.mouseDown[0], IO_MOUSE_BUTTONS);
    std::memcpy(window.mousePressed, game.mousePressed[0], IO_MOUSE_BUTTONS);
    std::memcpy(window.mouseReleased, game.mouseReleased[0], IO_MOUSE_BUTTONS);
    window.wheelUp = game.wheelUp[0] != 0;
    window.wheelDown = game.wheelDown[0] != 0;
    window.wheelDeltaX = game.wheelDeltaX[0];
    window.wheelDeltaY = game.wheelDeltaY[0];
    window.firstPoll = false;
}

// Left and right shift follow the system's key state while the messages hold shift; messages do not
// tell the sides apart. With shift up both sides are up, so the system is not asked: the query is a
// server round trip under Wine, about 18 us, most of a frame's input update.
void DeriveShiftSide(int key)
{
    KeyArrays& keys = g_IO.window.keys;
    const bool shiftDown = keys.down[KEY_SHIFT] != 0;
    // The high bit of GetAsyncKeyState tells that the key is down now. The test of shiftDown
    // stands first so that the query is skipped while shift is up.
    const bool held = shiftDown && (GetAsyncKeyState(key) & 0x8000) != 0;
    // The game side still holds the last poll's state, so comparing with it gives the edge. Held
    // with gameDown 0 gives pressed; held again at the next poll, with gameDown 1, gives neither;
    // let go after that gives released.
    const bool gameDown = g_IO.game.keys.down[key] != 0;
    if (held) {
        keys.down[key] = 1;
        keys.released[key] = 0;
        keys.pressed[key] = gameDown ? 0 : 1;
    } else {
        keys.down[key] = 0;
        keys.pressed[key] = 0;
        keys.released[key] = gameDown ? 1 : 0;
    }
}

// Held states are replaced, but edges are ORed into the game side. IO_Update has emptied the
// game's edges beforehand, and a further poll before the next update adds to them instead of
// losing them.
void PollKeyboard()
{
    GameSide& game = g_IO.game;
    const WindowSide& window = g_IO.window;
    game.lastChar = window.lastChar;
    std::memcpy(game.keyboardString, window.keyboardString, sizeof game.keyboardString);
    game.lastKey = window.lastKey;
    game.currentKey = window.currentKey;
    std::memcpy(game.keys.down, window.keys.down, IO_KEY_COUNT);
    for (int key = 0; key < IO_KEY_COUNT; ++key) {
        game.keys.pressed[key] |= window.keys.pressed[key];
        game.keys.released[key] |= window.keys.released[key];
    }
}

// Fills device 0 whichever slot the mouse drives. The press and release edges are left to
// PollMouseDevice, and the held state of button 1 is afterwards replaced by PollButtonWords.
void PollSystemMouse()
{
    GameSide& game = g_IO.game;
    const WindowSide& window = g_IO.window;
    game.mouseLastButton[0] = window.mouseLastButton;
    game.mouseButton[0] = window.mouseButton;
    std::memcpy(game.mouseDown[0], window.mouseDown, IO_MOUSE_BUTTONS);
    game.wheelUp[0] = window.wheelUp ? 1 : 0;
    game.wheelDown[0] = window.wheelDown ? 1 : 0;
    game.wheelDeltaX[0] = window.wheelDeltaX;
    game.wheelDeltaY[0] = window.wheelDeltaY;
    game.mouseX = window.mouseX;
    game.mouseY = window.mouseY;
}

// The device the mouse drives this frame: the slot its left button opened, else 0 unless a touch holds slot 0.
int MouseDevice()
{
    int slot = MouseSlot();
    if (slot >= 0) {
        PointerSlot& entry = PointerTable_Get()[slot];
        // Refreshes the slot with the position just polled, so readers of the pointer table see
        // the mouse move while its button is held.
        entry.x = g_IO.game.mouseX;
        entry.y = g_IO.game.mouseY;
        entry.state = POINTER_STATE_MOVED;
        return slot;
    }
    const PointerSlot& first = PointerTable_Get()[0];
    return (first.state & POINTER_IN_USE) != 0 && first.pointerId != 0 ? -1 : 0;
}

void PollMouseDevice()
{
    int device = MouseDevice();
    // A touch owns slot 0 and the mouse has no slot, so the mouse's position and edges go to no
    // device in this poll.
    if (device < 0) {
        return;
    }
    GameSide& game = g_IO.game;
    RawMouse_SetDevice(device, game.mouseX, game.mouseY);
    // These latches catch a click that starts and ends between two polls. The button word is back
    // at its old value by then, so PollButtonWords sees no change.
    for (int b = 0; b < IO_MOUSE_BUTTONS; ++b) {
        game.mousePressed[device][b] |= g_IO.window.mousePressed[b];
        game.mouseReleased[device][b] |= g_IO.window.mouseReleased[b];
    }
}

// Turns the button words into the state and edges of button 1 for the ten devices. Previous 0 and
// current 1 gives down and pressed; 1 and 1 gives only down; 1 and 0 gives released.
void PollButtonWords()
{
    for (int device = 0; device < IO_DEVICE_COUNT; ++device) {
        uint32_t current = g_IO.window.deviceButtons[device];
        uint32_t changed = current ^ g_IO.window.previousDeviceButtons[device];
        if ((current & DEVICE_BUTTON_1) != 0) {
            g_IO.game.mouseDown[device][0] = 1;
            if ((changed & DEVICE_BUTTON_1) != 0) {
                g_IO.game.mousePressed[device][0] = 1;
            }
        } else {
            g_IO.game.mouseDown[device][0] = 0;
            // A button cleared by a script reports no release. With previous 0x1 and current
            // 0x20000000 the change is 0x20000001, which keeps both bits under the mask and so
            // differs from 0x1.
            if ((changed & (DEVICE_BUTTON_CLEARED | DEVICE_BUTTON_1)) == DEVICE_BUTTON_1) {
                g_IO.game.mouseReleased[device][0] = 1;
            }
        }
        // The cleared mark counts for one poll. It is dropped from both words, so it never shows
        // up as a change in the next one.
        uint32_t kept = current & ~DEVICE_BUTTON_CLEARED;
        g_IO.window.deviceButtons[device] = kept;
        g_IO.window.previousDeviceButtons[device] = kept;
    }
}

// Edges and wheel values are used up by the poll. Held states stay, because messages report only
// changes and a key held for many frames would otherwise read as up.
void ClearWindowLatches()
{
    WindowSide& window = g_IO.window;
    std::memset(window.keys.pressed, 0, IO_KEY_COUNT);
    std::memset(window.keys.released, 0, IO_KEY_COUNT);
    std::memset(window.mousePressed, 0, sizeof window.mousePressed);
    std::memset(window.mouseReleased, 0, sizeof window.mouseReleased);
    window.wheelUp = window.wheelDown = false;
    window.wheelDeltaX = window.wheelDeltaY = 0.0f;
}

// Surrogates are excluded because they are halves of UTF-16 pairs, not characters: 0xD7FF passes,
// 0xD800 through 0xDFFF fail, 0xE000 passes again.
bool ValidCodePoint(uint32_t cell)
{
    constexpr uint32_t LAST_CODE_POINT = 0x10FFFF;
    constexpr uint32_t FIRST_SURROGATE = 0xD800;
    constexpr uint32_t LAST_SURROGATE = 0xDFFF;
    return cell <= LAST_CODE_POINT && (cell < FIRST_SURROGATE || cell > LAST_SURROGATE);
}

void ResetKeyMap()
{
    for (int key = 0; key < IO_KEY_COUNT; ++key) {
        g_IO.keyMap[key] = key;
    }
}

}  // namespace

// ---- lifecycle and the frame update ----

void IO_Init()
{
    PointerTable_ClearSnapshot();
    ClearAll();
    ResetKeyMap();
    g_IO.window.firstPoll = true;
    // ClearAll is local to this file; registering it lets other input code run the full clear
    // without reaching the state. IO_End takes the registration back.
    IO_SetClearRoutine(&ClearAll);
    VirtualKey_Init();
    InputRecording_OpenFrameFile();
}

void IO_EndRun()
{
    IO_End();
}

// There is one listener: a second call replaces the first, and null removes it.
void IO_SetEndListener(IoEndListener listener)
{
    g_endListener = listener;
}

// The listener runs after the gamepads are shut down but while the frame file is still open. It
// stays registered afterwards.
void IO_End()
{
    Gamepad_Shutdown();
    if (g_endListener != nullptr) {
        g_endListener();
    }
    InputRecording_CloseFrameFile();
    IO_SetClearRoutine(nullptr);
}

void IO_Update()
{
    ++g_IO.updateCount;
    // The edges and wheel flags must be emptied before new input arrives, because the poll and the
    // virtual keys OR their edges in. Without this a press would repeat in later frames.
    std::memset(g_IO.game.keys.pressed, 0, IO_KEY_COUNT);
    std::memset(g_IO.game.keys.released, 0, IO_KEY_COUNT);
    std::memset(g_IO.game.mousePressed, 0, sizeof g_IO.game.mousePressed);
    std::memset(g_IO.game.mouseReleased, 0, sizeof g_IO.game.mouseReleased);
    std::memset(g_IO.game.wheelUp, 0, sizeof g_IO.game.wheelUp);
    std::memset(g_IO.game.wheelDown, 0, sizeof g_IO.game.wheelDown);
    // A true result skips the live poll and the device updates below, so the recorded frame is not
    // overwritten by the real keyboard and mouse.
    if (!InputRecording_PlaybackFrame()) {
        IO_PollWindowInput();
        RawMouse_UpdateLock(g_IO.game.mouseX, g_IO.game.mouseY);
        Gamepad_Update();
        // Has to follow the poll: IO_SetGameKeyFlags sets a key's held state directly, and
        // PollKeyboard would overwrite it.
        VirtualKey_Update();
        InputRecording_DebugFrame();
    }
    // Runs last, so the recorded frame holds what the game will read, including the virtual keys'
    // changes.
    InputRecording_RecordFrame();
}

// The order matters. The shift sides compare with the game's old state before PollKeyboard
// replaces it, PollMouseDevice needs the position that PollSystemMouse copied, PollButtonWords has
// the last word on button 1, and the latches are cleared once everything has read them.
void IO_PollWindowInput()
{
    if (g_IO.window.firstPoll) {
        CopyWindowToGameFirstPoll();
    }
    DeriveShiftSide(KEY_LEFT_SHIFT);
    DeriveShiftSide(KEY_RIGHT_SHIFT);
    PollKeyboard();
    PollSystemMouse();
    PollMouseDevice();
    PollButtonWords();
    ClearWindowLatches();
}

// ---- the frame file's frame ----

static_assert(4 + STRING_CELLS * 4 + 4 + 4 + 3 * IO_KEY_COUNT + 2 * 4 * IO_DEVICE_COUNT
                      + 3 * IO_DEVICE_COUNT * IO_MOUSE_BUTTONS + 2 * IO_DEVICE_COUNT + 4 + 4
                  == IO_FRAME_BYTES,
              "the frame's fields fill the frame");

// The order of the writes is the file layout and must match IO_ReadFrame field by field; released
// precedes pressed here, unlike in KeyArrays. Wheel deltas are not part of a frame.
void IO_WriteFrame(uint8_t* frame)
{
    SUPPORT_ASSERT(frame != nullptr);
    const GameSide& game = g_IO.game;
    LittleEndianCursor cursor{frame, nullptr, 0};
    cursor.PutI32(game.lastChar);
    // All cells are written, used or not, so the frame has a fixed size.
    for (uint32_t cell : game.keyboardString) {
        cursor.PutI32(static_cast<int32_t>(cell));
    }
    cursor.PutI32(game.lastKey);
    cursor.PutI32(game.currentKey);
    cursor.PutBytes(game.keys.down, IO_KEY_COUNT);
    cursor.PutBytes(game.keys.released, IO_KEY_COUNT);
    cursor.PutBytes(game.keys.pressed, IO_KEY_COUNT);
    for (int value : game.mouseLastButton) {
        cursor.PutI32(value);
    }
    for (int value : game.mouseButton) {
        cursor.PutI32(value);
    }
    cursor.PutBytes(&game.mouseDown[0][0], sizeof game.mouseDown);
    cursor.PutBytes(&game.mouseReleased[0][0], sizeof game.mouseReleased);
    cursor.PutBytes(&game.mousePressed[0][0], sizeof game.mousePressed);
    cursor.PutBytes(game.wheelUp, IO_DEVICE_COUNT);
    cursor.PutBytes(game.wheelDown, IO_DEVICE_COUNT);
    cursor.PutI32(game.mouseX);
    cursor.PutI32(game.mouseY);
    SUPPORT_ASSERT(cursor.position == IO_FRAME_BYTES);
}

// Fills only the game side. The window side and the shared string length keep their values.
void IO_ReadFrame(const uint8_t* frame)
{
    SUPPORT_ASSERT(frame != nullptr);
    GameSide& game = g_IO.game;
    LittleEndianCursor cursor{nullptr, frame, 0};
    game.lastChar = cursor.GetI32();
    for (uint32_t& cell : game.keyboardString) {
        uint32_t read = cursor.GetU32();
        // A foreign file may hold anything: the string stays readable as text.
        cell = ValidCodePoint(read) ? read : REPLACEMENT_CHARACTER;
    }
    // The file may lack a terminator; forcing one keeps UTF32_StrLen and other readers inside the
    // array.
    game.keyboardString[IO_KEYBOARD_STRING_MAX] = 0;
    game.lastKey = cursor.GetI32();
    game.currentKey = cursor.GetI32();
    cursor.GetBytes(game.keys.down, IO_KEY_COUNT);
    cursor.GetBytes(game.keys.released, IO_KEY_COUNT);
    cursor.GetBytes(game.keys.pressed, IO_KEY_COUNT);
    for (int& value : game.mouseLastButton) {
        value = cursor.GetI32();
    }
    for (int& value : game.mouseButton) {
        value = cursor.GetI32();
    }
    cursor.GetBytes(&game.mouseDown[0][0], sizeof game.mouseDown);
    cursor.GetBytes(&game.mouseReleased[0][0], sizeof game.mouseReleased);
    cursor.GetBytes(&game.mousePressed[0][0], sizeof game.mousePressed);
    cursor.GetBytes(game.wheelUp, IO_DEVICE_COUNT);
    cursor.GetBytes(game.wheelDown, IO_DEVICE_COUNT);
    game.mouseX = cursor.GetI32();
    game.mouseY = cursor.GetI32();
    SUPPORT_ASSERT(cursor.position == IO_FRAME_BYTES);
}

// ---- the virtual keys' writes ----

void IO_SetGameKeyFlags(int key, bool down, bool pressed, bool released)
{
    if (!ValidKey(key)) {
        return;
    }
    // down replaces the key's state, while the edges are only added, so a press already polled in
    // this frame is kept.
    g_IO.game.keys.down[key] = down ? 1 : 0;
    g_IO.game.keys.pressed[key] |= pressed ? 1 : 0;
    g_IO.game.keys.released[key] |= released ? 1 : 0;
}

// Unlike the key version, down is ORed as well: a false here does not lift a button that the mouse
// or a touch is holding.
void IO_OrMouseButtonFlags(int button, int device, bool down, bool pressed, bool released)
{
    if (!ValidMouse(button, device)) {
        return;
    }
    g_IO.game.mouseDown[device][button - 1] |= down ? 1 : 0;
    g_IO.game.mousePressed[device][button - 1] |= pressed ? 1 : 0;
    g_IO.game.mouseReleased[device][button - 1] |= released ? 1 : 0;
}

// ---- the debug-input recorder's records ----

void IO_GetDeviceRecord(int device, IoDeviceRecord* out)
{
    SUPPORT_ASSERT(ValidDevice(device) && out != nullptr);
    const GameSide& game = g_IO.game;
    out->lastButton = game.mouseLastButton[device];
    out->button = game.mouseButton[device];
    std::memcpy(out->down, game.mouseDown[device], IO_MOUSE_BUTTONS);
    std::memcpy(out->released, game.mouseReleased[device], IO_MOUSE_BUTTONS);
    std::memcpy(out->pressed, game.mousePressed[device], IO_MOUSE_BUTTONS);
    out->wheelUp = game.wheelUp[device];
    out->wheelDown = game.wheelDown[device];
}

// Changes only the game side; for device 0 the next live poll copies the window mouse over it
// again.
void IO_SetDeviceRecord(int device, const IoDeviceRecord& in)
{
    SUPPORT_ASSERT(ValidDevice(device));
    GameSide& game = g_IO.game;
    game.mouseLastButton[device] = in.lastButton;
    game.mouseButton[device] = in.button;
    std::memcpy(game.mouseDown[device], in.down, IO_MOUSE_BUTTONS);
    std::memcpy(game.mouseReleased[device], in.released, IO_MOUSE_BUTTONS);
    std::memcpy(game.mousePressed[device], in.pressed, IO_MOUSE_BUTTONS);
    game.wheelUp[device] = in.wheelUp;
    game.wheelDown[device] = in.wheelDown;
}

// Carries the three any-key flags, which IO_WriteFrame does not store. The keyboard string is not
// included; its changes are replayed through IO_ReplayKeyboardChange.
void IO_GetKeyboardRecord(IoKeyboardRecord* out)
{
    SUPPORT_ASSERT(out != nullptr);
    const GameSide& game = g_IO.game;
    out->lastKey = game.lastKey;
    out->currentKey = game.currentKey;
    out->lastChar = game.lastChar;
    std::memcpy(out->down, game.keys.down, IO_KEY_COUNT);
    std::memcpy(out->released, game.keys.released, IO_KEY_COUNT);
    std::memcpy(out->pressed, game.keys.pressed, IO_KEY_COUNT);
    out->anyKeyPressed = g_IO.anyKeyPressed;
    out->anyKeyReleased = g_IO.anyKeyReleased;
    out->anyKeyHeld = g_IO.anyKeyHeld;
}

void IO_SetKeyboardRecord(const IoKeyboardRecord& in)
{
    GameSide& game = g_IO.game;
    game.lastKey = in.lastKey;
    game.currentKey = in.currentKey;
    game.lastChar = in.lastChar;
    std::memcpy(game.keys.down, in.down, IO_KEY_COUNT);
    std::memcpy(game.keys.released, in.released, IO_KEY_COUNT);
    std::memcpy(game.keys.pressed, in.pressed, IO_KEY_COUNT);
    g_IO.anyKeyPressed = in.anyKeyPressed;
    g_IO.anyKeyReleased = in.anyKeyReleased;
    g_IO.anyKeyHeld = in.anyKeyHeld;
}

// The length is shared by both sides, so it already counts characters typed since the last poll,
// which the game's cells do not hold yet.
int IO_GetKeyboardStringLength()
{
    return StringLength();
}

uint32_t IO_GetKeyboardCell(int index)
{
    SUPPORT_ASSERT(index >= 0 && index < STRING_CELLS);
    return g_IO.game.keyboardString[index];
}

// A negative change first removes that many characters from the end, then the new ones are
// appended. With length 5, change -2 and one character, the length goes to 3 and then 4. A
// positive change has no effect of its own, since count gives the additions. The window string is
// edited, so the game sees the result after the next poll.
void IO_ReplayKeyboardChange(int change, const uint32_t* characters, int count)
{
    SUPPORT_ASSERT(count >= 0 && (count == 0 || characters != nullptr));
    WindowSide& window = g_IO.window;
    if (change < 0) {
        int length = StringLength() + change;
        g_IO.keyboardStringLength = length < 0 ? 0 : length;
    }
    for (int i = 0; i < count; ++i) {
        CutBackWhenFull();
        AppendCell(ValidCodePoint(characters[i]) ? characters[i] : REPLACEMENT_CHARACTER);
    }
    window.keyboardString[StringLength()] = 0;
}

// ---- window-side handlers ----

void IO_OnKeyDown(int vk, int, bool repeat)
{
    // IO_SetKeyMap stores any code, so the mapped key has to be checked before it indexes the
    // arrays.
    int key = IO_GetKeyMap(vk);
    if (!ValidKey(key)) {
        return;
    }
    WindowSide& window = g_IO.window;
    window.fallbackKey = window.currentKey;
    window.currentKey = key;
    window.lastKey = key;
    // An auto-repeated key down never gives a second "pressed".
    if (window.keys.down[key] != 1 && !repeat) {
        window.keys.pressed[key] = 1;
    }
    window.keys.down[key] = 1;
}

// With 65 held and then 66 pressed, letting 66 go makes 65 current again; letting 65 go first
// leaves 66 current.
void IO_OnKeyUp(int vk, int)
{
    int key = IO_GetKeyMap(vk);
    if (!ValidKey(key)) {
        return;
    }
    WindowSide& window = g_IO.window;
    if (key == window.currentKey) {
        int fallback = window.fallbackKey;
        // The fallback is range-checked because a current key from a loaded frame or record can
        // reach the window side unchecked at the first poll.
        bool fallbackHeld = ValidKey(fallback) && window.keys.down[fallback] == 1;
        // An auto-repeat makes the fallback equal to the key itself, whose down flag is still set
        // here; without the comparison the released key would stay current.
        window.currentKey = fallbackHeld && fallback != key ? fallback : 0;
    }
    // Only a key that was down reports a release, so the key up that follows a clear gives none.
    if (window.keys.down[key] != 0) {
        window.keys.down[key] = 0;
        window.keys.released[key] = 1;
    }
}

// Receives UTF-16 code units one at a time and appends whole characters. lastChar keeps the raw
// unit, also for control characters that never enter the string.
void IO_OnCharacter(int codeUnit)
{
    WindowSide& window = g_IO.window;
    window.lastChar = codeUnit;
    uint32_t unit = static_cast<uint32_t>(codeUnit) & 0xFFFF;
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    uint32_t cell = static_cast<uint32_t>(codeUnit);
    if (low && window.pendingHighSurrogate != 0) {
        // Each half carries ten bits. 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        cell = 0x10000 + ((window.pendingHighSurrogate - 0xD800) << 10) + (unit - 0xDC00);
        window.pendingHighSurrogate = 0;
    } else {
        if (window.pendingHighSurrogate != 0) {
            // The waiting half got no partner, so it is typed as a replacement character before
            // the new unit. It is cleared before the nested call, which would otherwise enter this
            // branch again, and lastChar is restored after it.
            window.pendingHighSurrogate = 0;
            IO_OnCharacter(static_cast<int>(REPLACEMENT_CHARACTER));
            window.lastChar = codeUnit;
        }
        if (high) {
            window.pendingHighSurrogate = unit;
            return;
        }
        cell = low ? REPLACEMENT_CHARACTER : cell;
    }
    // Backspace passes through the cut-back too: a full string first shrinks to one character and
    // is then emptied.
    int length = CutBackWhenFull();
    if (cell == KEY_BACKSPACE && length > 0) {
        g_IO.keyboardStringLength = length - 1;
    } else if (cell >= FIRST_PRINTABLE) {
        AppendCell(cell);
    }
    window.keyboardString[StringLength()] = 0;
}

void IO_OnMouseButtonDown(int button, int x, int y)
{
    if (!ValidButton(button)) {
        return;
    }
    WindowSide& window = g_IO.window;
    window.mouseLastButton = button;
    window.mouseButton = button;
    // A repeated down message for a held button gives no second press.
    if (window.mouseDown[button - 1] == 0) {
        window.mousePressed[button - 1] = 1;
    }
    window.mouseDown[button - 1] = 1;
    if (button != 1) {
        return;
    }
    // The left button takes the first free pointer slot, so the mouse can become a device above 0
    // while touches hold the lower ones. If all slots are taken, the press is known only through
    // the window mouse state.
    for (int slot = 0; slot < IO_DEVICE_COUNT; ++slot) {
        PointerSlot& entry = PointerTable_Get()[slot];
        if ((entry.state & POINTER_IN_USE) == 0) {
            entry = {POINTER_STATE_DOWN, x, y, 0, 0};
            window.deviceButtons[slot] = 1;
            return;
        }
    }
}

void IO_OnMouseButtonUp(int button, int x, int y)
{
    if (!ValidButton(button)) {
        return;
    }
    WindowSide& window = g_IO.window;
    window.mouseButton = 0;
    window.mouseDown[button - 1] = 0;
    // "pressed" stays: a click inside one frame reports both its press and its release.
    window.mouseReleased[button - 1] = 1;
    if (button != 1) {
        return;
    }
    // The slot must be looked up before it is freed, since the lookup needs it in use. Zeroing its
    // word makes PollButtonWords report the release on that same device.
    int slot = MouseSlot();
    if (slot >= 0) {
        PointerTable_Get()[slot] = {POINTER_STATE_FREE, x, y, 0, 0};
        window.deviceButtons[slot] = 0;
    }
}

void IO_OnMouseWheelUp()
{
    g_IO.window.wheelUp = true;
}

void IO_OnMouseWheelDown()
{
    g_IO.window.wheelDown = true;
}

void IO_SetWindowMousePosition(int x, int y)
{
    g_IO.window.mouseX = x;
    g_IO.window.mouseY = y;
}

// The values replace earlier ones, so of several calls between two polls the last one counts.
void IO_SetWindowWheelDelta(float deltaX, float deltaY)
{
    g_IO.window.wheelDeltaX = deltaX;
    g_IO.window.wheelDeltaY = deltaY;
}

// The position reaches the device at once, but the button waits in the word for the next poll,
// which derives the press or release from it.
void IO_SetDevicePointer(int device, int x, int y, bool down)
{
    if (!ValidDevice(device)) {
        return;
    }
    RawMouse_SetDevice(device, x, y);
    g_IO.window.deviceButtons[device] = down ? DEVICE_BUTTON_1 : 0u;
}

// ---- clears ----

void IO_ClearKeyboard()
{
    ClearKeyboardBothSides();
}

// If the key is still physically held, an auto-repeat message sets it down again but gives no new
// press.
void IO_ClearKey(int key)
{
    if (!ValidKey(key)) {
        return;
    }
    for (KeyArrays* keys : {&g_IO.game.keys, &g_IO.window.keys}) {
        keys->down[key] = keys->pressed[key] = keys->released[key] = 0;
    }
}

void IO_ClearMouseButton(int button, int device)
{
    if (!ValidMouse(button, device)) {
        return;
    }
    int b = button - 1;
    g_IO.game.mouseDown[device][b] = g_IO.game.mousePressed[device][b] = g_IO.game.mouseReleased[device][b] = 0;
    // The window mouse feeds device 0 at the next poll, so it has to be cleared with it.
    if (device == 0) {
        g_IO.window.mouseDown[b] = g_IO.window.mousePressed[b] = g_IO.window.mouseReleased[b] = 0;
    }
    uint32_t& word = g_IO.window.deviceButtons[device];
    // Clearing button 1 turns 0x1 into 0x20000000; the mark tells PollButtonWords that a script,
    // not the user, lifted the button.
    word = (word & ~(1u << b)) | DEVICE_BUTTON_CLEARED;
}

void IO_ClearMouseDevice(int device)
{
    if (!ValidDevice(device)) {
        return;
    }
    ClearGameDevice(device);
    if (device == 0) {
        ClearWindowMouse();
    }
    g_IO.window.deviceButtons[device] = 0;
}

// ---- game-side reads ----

bool IO_KeyDown(int key)
{
    return ValidKey(key) && g_IO.game.keys.down[key] != 0;
}

bool IO_KeyPressed(int key)
{
    return ValidKey(key) && g_IO.game.keys.pressed[key] != 0;
}

bool IO_KeyReleased(int key)
{
    return ValidKey(key) && g_IO.game.keys.released[key] != 0;
}

// Lets a caller walk the active keys by passing the last result plus one. With 16 and 65 active,
// starting at 0 gives 16, 17 gives 65 and 66 gives IO_KEY_COUNT, the end mark. A negative start
// counts as 0.
int IO_NextActiveKey(int from)
{
    const KeyArrays& keys = g_IO.game.keys;
    for (int key = from < 0 ? 0 : from; key < IO_KEY_COUNT; ++key) {
        if ((keys.down[key] | keys.pressed[key] | keys.released[key]) != 0) {
            return key;
        }
    }
    return IO_KEY_COUNT;
}

bool IO_MouseButtonDown(int button, int device)
{
    return ValidMouse(button, device) && g_IO.game.mouseDown[device][button - 1] != 0;
}

bool IO_MouseButtonPressed(int button, int device)
{
    return ValidMouse(button, device) && g_IO.game.mousePressed[device][button - 1] != 0;
}

bool IO_MouseButtonReleased(int button, int device)
{
    return ValidMouse(button, device) && g_IO.game.mouseReleased[device][button - 1] != 0;
}

int IO_GetMouseButton(int device)
{
    return ValidDevice(device) ? g_IO.game.mouseButton[device] : 0;
}

int IO_GetMouseLastButton(int device)
{
    return ValidDevice(device) ? g_IO.game.mouseLastButton[device] : 0;
}

bool IO_MouseWheelUp(int device)
{
    return ValidDevice(device) && g_IO.game.wheelUp[device] != 0;
}

bool IO_MouseWheelDown(int device)
{
    return ValidDevice(device) && g_IO.game.wheelDown[device] != 0;
}

// The poll fills the delta of device 0 only, so other devices read 0.
float IO_GetMouseWheelDeltaX(int device)
{
    return ValidDevice(device) ? g_IO.game.wheelDeltaX[device] : 0.0f;
}

float IO_GetMouseWheelDeltaY(int device)
{
    return ValidDevice(device) ? g_IO.game.wheelDeltaY[device] : 0.0f;
}

int IO_GetLastKey()
{
    return g_IO.game.lastKey;
}

int IO_GetCurrentKey()
{
    return g_IO.game.currentKey;
}

int IO_GetLastChar()
{
    return g_IO.game.lastChar;
}

int IO_GetMouseX()
{
    return g_IO.game.mouseX;
}

int IO_GetMouseY()
{
    return g_IO.game.mouseY;
}

uint32_t IO_GetUpdateCount()
{
    return g_IO.updateCount;
}

// A key outside the map comes back unchanged, and the handlers then drop it in their own range
// check.
int IO_GetKeyMap(int key)
{
    return ValidKey(key) ? g_IO.keyMap[key] : key;
}

// The cells must not be null and must end with a zero cell; there is no other bound.
int UTF32_StrLen(const uint32_t* cells)
{
    int length = 0;
    while (cells[length] != 0) {
        ++length;
    }
    return length;
}

// The result points into one shared buffer that the next call overwrites, so a caller that keeps
// the text has to copy it.
const char* IO_GetKeyboardString()
{
    char* cursor = g_IO.utf8;
    const uint32_t* cells = g_IO.game.keyboardString;
    // Stops at the zero cell instead of using the shared length, which may already count
    // characters that are not yet in the game's cells.
    for (int i = 0; i < IO_KEYBOARD_STRING_MAX && cells[i] != 0; ++i) {
        UTF8_PutChar(&cursor, cells[i]);
    }
    *cursor = '\0';
    return g_IO.utf8;
}

// ---- game-side writes ----

void IO_SetMouseButton(int button, int device)
{
    // Only the game side is set, so for device 0 the next poll normally brings back the window
    // mouse's button. Button 0 is refused.
    if (ValidMouse(button, device)) {
        g_IO.game.mouseButton[device] = button;
    }
}

void IO_SetMouseLastButton(int button, int device)
{
    if (ValidMouse(button, device)) {
        g_IO.game.mouseLastButton[device] = button;
    }
}

// Written to both sides so that the next poll does not bring the old key back. The window's
// current key is reset, and the game's current key follows at that poll.
void IO_SetLastKey(int key)
{
    g_IO.game.lastKey = key;
    g_IO.window.lastKey = key;
    g_IO.window.currentKey = 0;
}

void IO_SetCurrentKey(int key)
{
    // The window side's current key becomes the fallback key that later indexes the key arrays.
    if (!ValidKey(key)) {
        return;
    }
    g_IO.game.currentKey = key;
    g_IO.window.currentKey = key;
}

void IO_SetLastChar(int character)
{
    // Keeps the low byte and reads it as signed: 65 stays 65, while 200 becomes -56.
    int value = static_cast<signed char>(static_cast<uint8_t>(character));
    g_IO.game.lastChar = value;
    g_IO.window.lastChar = value;
}

// Null counts as empty text, and text beyond IO_KEYBOARD_STRING_MAX characters is cut off. The
// window side gets the same cells, or the next poll would undo the change.
void IO_SetKeyboardString(const char* text)
{
    const char* cursor = text != nullptr ? text : "";
    int count = 0;
    while (count < IO_KEYBOARD_STRING_MAX && *cursor != '\0') {
        g_IO.game.keyboardString[count++] = UTF8_GetChar(&cursor);
    }
    g_IO.game.keyboardString[count] = 0;
    g_IO.keyboardStringLength = count;
    std::memcpy(g_IO.window.keyboardString, g_IO.game.keyboardString, sizeof g_IO.window.keyboardString);
    g_IO.window.pendingHighSurrogate = 0;
}

// After mapping 65 to 66, messages for 65 act on 66. The map is also used on key up, so a change
// made while a key is held sends its release to the new key. A code outside the key range makes
// the handlers ignore the key.
void IO_SetKeyMap(int key, int code)
{
    if (ValidKey(key)) {
        g_IO.keyMap[key] = code;
    }
}

void IO_ResetKeyMap()
{
    ResetKeyMap();
}

bool IO_AnyKeyHeld()
{
    return g_IO.anyKeyHeld;
}

bool IO_AnyKeyPressed()
{
    return g_IO.anyKeyPressed;
}

bool IO_AnyKeyReleased()
{
    return g_IO.anyKeyReleased;
}

void IO_ResetForTest()
{
    // This also zeroes the key map, so IO_Init or IO_ResetKeyMap has to run before key messages
    // mean anything again. The end listener is kept.
    g_IO = {};
    InputRecording_CloseFrameFile();
    RawMouse_Reset();
    IO_SetClearRoutine(nullptr);
    PointerTable_Clear();
}

void IO_SetDoubleClickEnabled(bool enabled)
{
    g_IO.window.doubleClickEnabled = enabled;
}

bool IO_DoubleClickEnabled()
{
    return g_IO.window.doubleClickEnabled;
}

// ---- window-side reads ----

bool IO_WindowKeyDown(int key)
{
    return ValidKey(key) && g_IO.window.keys.down[key] != 0;
}

// True only between the message and the next poll, which clears the latch; the game side carries
// the press from then on.
bool IO_WindowKeyPressed(int key)
{
    return ValidKey(key) && g_IO.window.keys.pressed[key] != 0;
}

bool IO_WindowKeyReleased(int key)
{
    return ValidKey(key) && g_IO.window.keys.released[key] != 0;
}

int IO_WindowCurrentKey()
{
    return g_IO.window.currentKey;
}

int IO_WindowLastChar()
{
    return g_IO.window.lastChar;
}

bool IO_WindowMouseDown(int button)
{
    return ValidButton(button) && g_IO.window.mouseDown[button - 1] != 0;
}

bool IO_WindowMouseReleased(int button)
{
    return ValidButton(button) && g_IO.window.mouseReleased[button - 1] != 0;
}

bool IO_WindowWheelUp()
{
    return g_IO.window.wheelUp;
}

bool IO_WindowWheelDown()
{
    return g_IO.window.wheelDown;
}

float IO_WindowWheelDeltaY()
{
    return g_IO.window.wheelDeltaY;
}

int IO_WindowMouseX()
{
    return g_IO.window.mouseX;
}

int IO_WindowMouseY()
{
    return g_IO.window.mouseY;
}

// Reads the live word, so a touch shows here before the game side learns of it at the next poll.
bool IO_DeviceDown(int device)
{
    return ValidDevice(device) && (g_IO.window.deviceButtons[device] & DEVICE_BUTTON_1) != 0;
}

int IO_DeviceX(int device)
{
    return IO_GetDeviceX(device);
}

int IO_DeviceY(int device)
{
    return IO_GetDeviceY(device);
}
