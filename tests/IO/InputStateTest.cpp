// Tests of the keyboard and mouse state: handler messages between frames against the game side after the update.
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputClear.h"
#include "Files/IO/PointerTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Plays both sides of the input layer: handler calls such as IO_OnKeyDown stand for window
// messages, IO_Update turns them into one frame's state, and the IO_ getters then read that state
// as a game would. The state is global, so SetUp resets it, starts the layer and spends one
// update, because the first poll drops whatever came before it. Tests built on a table of cases
// put the state back themselves between rows. A flag such as pressed or released lasts one update,
// so the order of messages, update and check matters throughout.
class InputStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        IO_ResetForTest();
        IO_Init();
        IO_Update();  // the first poll
    }
    void TearDown() override
    {
        IO_ResetForTest();
    }
};

// Feeds one UTF-16 code unit per call and does not update, so all the units fall into the same
// frame and the caller must run IO_Update before reading the string. A character above U+FFFF
// takes two entries.
void Type(const std::vector<int>& units)
{
    for (int unit : units) {
        IO_OnCharacter(unit);
    }
}

// The messages run between two updates. The key is the one asked about afterwards, which differs
// from the one sent when a mapping is in play: the "mapped key" row sends 'C' and checks 'D'.
struct KeyCase {
    const char* name;
    std::function<void()> messages;
    int key;
    bool down, pressed, released;
    int currentKey;
};

TEST_F(InputStateTest, KeyMessagesBetweenFramesLatchForOneFrame)
{
    // A tap goes down and up within one frame, so down ends false while pressed and released are
    // both true; that is how a key shorter than a frame still gets noticed. The third argument of
    // IO_OnKeyDown marks auto-repeat: it sets down but not pressed.
    const KeyCase cases[] = {
        {"tap", [] { IO_OnKeyDown('A', 0, false); IO_OnKeyUp('A', 0); }, 'A', false, true, true, 0},
        {"held with auto-repeat", [] { IO_OnKeyDown('A', 0, false); }, 'A', true, true, false, 'A'},
        {"repeat only", [] { IO_OnKeyDown('B', 0, true); }, 'B', true, false, false, 'B'},
        {"A then B, B released: A is current",
         [] { IO_OnKeyDown('A', 0, false); IO_OnKeyDown('B', 0, false); IO_OnKeyUp('B', 0); }, 'A', true, true, false, 'A'},
        {"mapped below 0 is ignored", [] { IO_SetKeyMap('C', -3); IO_OnKeyDown('C', 0, false); }, 'C', false, false, false, 0},
        {"mapped above 255 is ignored", [] { IO_SetKeyMap('C', 300); IO_OnKeyDown('C', 0, false); }, 'C', false, false, false, 0},
        {"mapped key", [] { IO_SetKeyMap('C', 'D'); IO_OnKeyDown('C', 0, false); }, 'D', true, true, false, 'D'},
        {"hostile codes", [] { IO_OnKeyDown(-1, 0, false); IO_OnKeyDown(256, 0, false); IO_OnKeyUp(1 << 30, 0); }, 0, false, false, false, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes what the row before left behind. The "mapped key" row, for example, ends with 'D'
        // held and current, yet the next row expects a current key of 0.
        IO_Init();
        IO_Update();
        c.messages();
        IO_Update();
        EXPECT_EQ(IO_KeyDown(c.key), c.down);
        EXPECT_EQ(IO_KeyPressed(c.key), c.pressed);
        EXPECT_EQ(IO_KeyReleased(c.key), c.released);
        EXPECT_EQ(IO_GetCurrentKey(), c.currentKey);
        // The next frame without messages: the flags are gone, down stays.
        IO_Update();
        EXPECT_FALSE(IO_KeyPressed(c.key));
        EXPECT_FALSE(IO_KeyReleased(c.key));
        EXPECT_EQ(IO_KeyDown(c.key), c.down);
    }
    // Undoes the mappings of 'C' that the rows install, so that none can reach a later test.
    IO_ResetKeyMap();
}

// Each flag alone at the first key looked at and at the last key, a key below the start, and a
// second key after the first: the keyboard pass visits exactly the keys this finds.
TEST_F(InputStateTest, NextActiveKeySeesEachFlagUpToTheLastKey)
{
    // The scan starts at key 8, and one past the last key is the answer for "no more keys".
    constexpr int kFirst = 8;
    constexpr int kLast = IO_KEY_COUNT - 1;
    constexpr int kNone = IO_KEY_COUNT;
    struct ActiveCase {
        const char* name;
        std::vector<int> keys;
        bool down, pressed, released;
        std::vector<int> visited;  // from kFirst on
    };
    // The flags of a row go to each of its keys. In "below the start", key 7 has all three flags
    // set and must still be skipped, and 'Z' set before 'A' must come back as 'A', 'Z'.
    const ActiveCase cases[] = {
        {"nothing", {}, true, true, true, {}},
        {"first key down", {kFirst}, true, false, false, {kFirst}},
        {"first key pressed", {kFirst}, false, true, false, {kFirst}},
        {"first key released", {kFirst}, false, false, true, {kFirst}},
        {"last key down", {kLast}, true, false, false, {kLast}},
        {"last key pressed", {kLast}, false, true, false, {kLast}},
        {"last key released", {kLast}, false, false, true, {kLast}},
        {"below the start", {kFirst - 1}, true, true, true, {}},
        {"two keys, in key order", {'Z', 'A'}, false, false, true, {'A', 'Z'}},
    };
    for (const ActiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        IO_ResetForTest();
        for (int key : c.keys) {
            // Writes the game side directly, so no IO_Update is needed before the scan; the reset
            // above removes the keys of the row before.
            IO_SetGameKeyFlags(key, c.down, c.pressed, c.released);
        }
        std::vector<int> visited;
        // Each search resumes one past the key just found, or the same key would come back
        // forever. After the last key it starts at kNone itself, so the function has to accept
        // that start and return it, as the check below the loop confirms.
        for (int key = IO_NextActiveKey(kFirst); key < kNone; key = IO_NextActiveKey(key + 1)) {
            visited.push_back(key);
        }
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(IO_NextActiveKey(kNone), kNone);
    }
}

TEST_F(InputStateTest, AutoRepeatNeverPressesAgainAndCurrentKeyFallsBack)
{
    IO_OnKeyDown('A', 0, false);
    IO_Update();
    IO_OnKeyDown('A', 0, true);
    IO_OnKeyDown('A', 0, true);
    IO_Update();
    EXPECT_FALSE(IO_KeyPressed('A'));
    EXPECT_EQ(IO_GetCurrentKey(), 'A');
    // With no other key held the current key falls back to 0, while the last key keeps 'A' after
    // the release.
    IO_OnKeyUp('A', 0);
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), 'A');
}

TEST_F(InputStateTest, CurrentKeyOutsideTheArraysNeverFeedsTheFallback)
{
    // Both values are rejected and leave the current key as it was. It is read back at once, with
    // no update between.
    IO_SetCurrentKey(-5);
    IO_SetCurrentKey(4096);
    EXPECT_EQ(IO_GetCurrentKey(), 0);
    IO_OnKeyDown('A', 0, false);  // the fallback key is the (unchanged) current key 0
    IO_OnKeyUp('A', 0);
    IO_Update();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
}

TEST_F(InputStateTest, QuickClickReportsPressAndRelease)
{
    // Press and release of each button arrive before a single update, so both flags must be
    // latched while down already reads false. Button 1 also runs through a pointer slot, as the
    // next test shows.
    IO_OnMouseButtonDown(1, 4, 5);
    IO_OnMouseButtonUp(1, 4, 5);
    IO_OnMouseButtonDown(2, 4, 5);
    IO_OnMouseButtonUp(2, 4, 5);
    IO_Update();
    for (int button : {1, 2}) {
        SCOPED_TRACE(button);
        EXPECT_TRUE(IO_MouseButtonPressed(button, 0));
        EXPECT_TRUE(IO_MouseButtonReleased(button, 0));
        EXPECT_FALSE(IO_MouseButtonDown(button, 0));
    }
    IO_Update();
    EXPECT_FALSE(IO_MouseButtonPressed(1, 0));
    EXPECT_FALSE(IO_MouseButtonReleased(1, 0));
}

TEST_F(InputStateTest, LeftButtonOpensAPointerSlotAndDrivesItsDevice)
{
    IO_SetWindowMousePosition(30, 40);
    IO_OnMouseButtonDown(1, 30, 40);
    IO_Update();
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    EXPECT_EQ(IO_GetMouseButton(0), 1);
    // One update after the press the slot already reads as moved, even though no second position
    // came in.
    EXPECT_EQ(PointerTable_Get()[0].state, POINTER_STATE_MOVED);
    EXPECT_EQ(IO_GetDeviceX(0), 30);
    EXPECT_EQ(IO_GetDeviceY(0), 40);

    IO_SetWindowMousePosition(31, 41);
    IO_OnMouseButtonUp(1, 31, 41);
    IO_Update();
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
    // The same update that reports the release also frees the slot.
    EXPECT_EQ(PointerTable_Get()[0].state, POINTER_STATE_FREE);
}

TEST_F(InputStateTest, TouchInSlotZeroKeepsTheMouseOffItsDevice)
{
    // Occupies slot 0 by hand and holds device 0 at (1, 2). The mouse then goes to (90, 91) and
    // presses button 2: the device stays at x 1 and latches no press, while IO_GetMouseX still
    // follows the mouse to 90.
    PointerTable_Get()[0] = {POINTER_STATE_DOWN, 1, 2, 0, 77};
    IO_SetDevicePointer(0, 1, 2, true);
    IO_SetWindowMousePosition(90, 91);
    IO_OnMouseButtonDown(2, 90, 91);
    IO_Update();
    EXPECT_EQ(IO_GetDeviceX(0), 1);
    EXPECT_FALSE(IO_MouseButtonPressed(2, 0));
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));  // the touch's button word
    EXPECT_TRUE(IO_MouseButtonDown(2, 0));  // the system mouse's own buttons
    EXPECT_EQ(IO_GetMouseX(), 90);
}

TEST_F(InputStateTest, ScriptClearOfAHeldButtonHidesItsReleaseOnce)
{
    IO_OnMouseButtonDown(1, 0, 0);
    IO_Update();
    // Taking away a held button would look like a release to the next update. The clear hides
    // that, so the button shows neither down nor released afterwards.
    IO_ClearMouseButton(1, 0);
    IO_Update();
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_FALSE(IO_MouseButtonReleased(1, 0));

    // A touch device held again and let go still reports its release.
    IO_SetDevicePointer(3, 5, 5, true);
    IO_Update();
    EXPECT_TRUE(IO_MouseButtonPressed(1, 3));
    IO_SetDevicePointer(3, 5, 5, false);
    IO_Update();
    EXPECT_TRUE(IO_MouseButtonReleased(1, 3));
}

TEST_F(InputStateTest, WheelFlagsLastOneFrameAndAmountsComeFromTheWindow)
{
    IO_SetWindowWheelDelta(0.0f, 2.0f);
    IO_OnMouseWheelUp();
    IO_Update();
    EXPECT_TRUE(IO_MouseWheelUp(0));
    EXPECT_FLOAT_EQ(IO_GetMouseWheelDeltaY(0), 2.0f);
    // The amount is used up by the update that reports it: 2 in the first frame, 0 in the second,
    // without the window setting it back.
    IO_Update();
    EXPECT_FALSE(IO_MouseWheelUp(0));
    EXPECT_FLOAT_EQ(IO_GetMouseWheelDeltaY(0), 0.0f);
}

TEST_F(InputStateTest, HostileButtonsAndDevicesAreIgnored)
{
    // None of these numbers may be recorded, so the last button stays 0. The calls after the loop
    // do the same with devices and keys out of range, and reading such a device gives false or 0.
    for (int button : {-1, 0, 6, 0x403, 1 << 30}) {
        IO_OnMouseButtonDown(button, 0, 0);
        IO_OnMouseButtonUp(button, 0, 0);
    }
    IO_ClearMouseDevice(-1);
    IO_ClearMouseDevice(10);
    IO_ClearMouseButton(1, 10);
    IO_ClearKey(-1);
    IO_ClearKey(256);
    IO_SetDevicePointer(-1, 0, 0, true);
    IO_Update();
    EXPECT_EQ(IO_GetMouseLastButton(0), 0);
    EXPECT_FALSE(IO_MouseButtonDown(0, 0));
    EXPECT_FALSE(IO_MouseButtonDown(1, -1));
    EXPECT_FALSE(IO_MouseButtonDown(1, 10));
    EXPECT_EQ(IO_GetDeviceX(10), 0);
}

// The input is UTF-16 code units, with 8 as backspace; the expected text is UTF-8 bytes.
struct StringCase {
    const char* name;
    std::vector<int> units;
    std::string expected;
};

TEST_F(InputStateTest, KeyboardStringFromCharacters)
{
    // The pair 0xD83D, 0xDE00 makes 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes in UTF-8,
    // and one backspace removes it whole. A half without its partner becomes U+FFFD, EF BF BD.
    // Those literals are split before "a" because 'a' is a hex digit and would be read as part of
    // the \xBD escape.
    const StringCase cases[] = {
        {"plain", {'a', 'b'}, "ab"},
        {"backspace", {'a', 'b', 8}, "a"},
        {"backspace on empty", {8, 8, 'x'}, "x"},
        {"control characters", {'a', 13, 27, 'b'}, "ab"},
        {"surrogate pair is one character", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"backspace removes the whole pair", {'a', 0xD83D, 0xDE00, 8}, "a"},
        {"lone low surrogate", {0xDE00, 'a'}, "\xEF\xBF\xBD" "a"},
        {"high surrogate without its low half", {0xD83D, 'a'}, "\xEF\xBF\xBD" "a"},
        {"bmp character", {0xE9}, "\xC3\xA9"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Null empties the string, so no row inherits text from the one before.
        IO_SetKeyboardString(nullptr);
        Type(c.units);
        IO_Update();
        EXPECT_EQ(std::string(IO_GetKeyboardString()), c.expected);
    }
}

TEST_F(InputStateTest, KeyboardStringCutsBackAtItsLimit)
{
    // The 'z' marks which character survives: typing 'q' after 1023 characters does not drop the
    // oldest one but cuts the text down to its last character plus the new one, "zq".
    std::string text(1023, 'a');
    text.back() = 'z';
    IO_SetKeyboardString(text.c_str());
    IO_OnCharacter('q');
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "zq");

    // A set string longer than the limit keeps the limit; a full string of four-byte characters fits.
    std::string wide;
    for (int i = 0; i < 1100; ++i) {
        wide += "\xF0\x9F\x98\x80";
    }
    // 1100 characters are set and 1024 are kept, at four bytes each 4096 bytes, so the limit
    // counts characters and not bytes. The next typed character again leaves only the last one
    // before it.
    IO_SetKeyboardString(wide.c_str());
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()).size(), 1024u * 4u);
    IO_OnCharacter('b');
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "\xF0\x9F\x98\x80" "b");
}

TEST_F(InputStateTest, ClearsTakeTheirListedParts)
{
    // Puts something into every part that the clears below may touch: the string, a key, two mouse
    // buttons and a second device.
    auto hold = [] {
        IO_SetKeyboardString("abc");
        IO_OnKeyDown('A', 0, false);
        IO_OnMouseButtonDown(1, 0, 0);
        IO_OnMouseButtonDown(3, 0, 0);
        IO_SetDevicePointer(2, 0, 0, true);
        IO_Update();
    };
    hold();
    IO_Clear();
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_FALSE(IO_MouseButtonDown(3, 0));
    EXPECT_TRUE(IO_MouseButtonReleased(1, 0));  // the bit word was zeroed without the marker
    EXPECT_TRUE(IO_MouseButtonDown(1, 2));      // other devices are kept

    // Starts over, so that the second round does not build on what IO_Clear left.
    IO_Init();
    IO_Update();
    hold();
    IO_ClearKeyboard();
    IO_Update();
    // Unlike IO_Clear, the keyboard clear keeps the typed text and the mouse buttons.
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "abc");
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_TRUE(IO_MouseButtonDown(3, 0));

    // Clearing a whole device lets the release show, where IO_ClearMouseButton hides it.
    IO_ClearMouseDevice(2);
    IO_Update();
    EXPECT_FALSE(IO_MouseButtonDown(1, 2));
    EXPECT_TRUE(IO_MouseButtonReleased(1, 2));
}

TEST_F(InputStateTest, FirstPollDropsInputBeforeTheFirstFrame)
{
    // Goes back to before SetUp's update, so the key and the character arrive ahead of the first
    // poll. That poll drops them but still counts as an update.
    IO_ResetForTest();
    IO_Init();
    IO_OnKeyDown('A', 0, false);
    IO_OnCharacter('a');
    IO_Update();
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
    EXPECT_EQ(IO_GetUpdateCount(), 1u);
}

TEST_F(InputStateTest, LastCharIsSignExtendedAndLockSettles)
{
    // The value is kept as a signed byte: 200 - 256 = -56.
    IO_SetLastChar(200);
    EXPECT_EQ(IO_GetLastChar(), -56);

    IO_SetWindowMousePosition(10, 10);
    IO_Update();
    // Deltas are measured against the update before: 13 - 10 = 3 and 6 - 10 = -4.
    IO_SetWindowMousePosition(13, 6);
    IO_Update();
    EXPECT_EQ(IO_GetMouseDeltaX(), 3);
    EXPECT_EQ(IO_GetMouseDeltaY(), -4);

    IO_SetMouseLockState(true);
    for (int frame = 0; frame < IO_LOCK_SETTLE_FRAMES; ++frame) {
        // The position changes in every pass, so a delta of 0 comes from the settling and not from
        // a mouse at rest.
        IO_SetWindowMousePosition(500 + frame, 7);
        IO_Update();
        EXPECT_EQ(IO_GetMouseDeltaX(), 0);
    }
    // No new position is set here, yet the delta is not 0. Once settled, a locked mouse can report
    // movement from an unchanged position.
    IO_Update();
    EXPECT_NE(IO_GetMouseDeltaX(), 0);
}

}  // namespace
