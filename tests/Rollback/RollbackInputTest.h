// The fixture of the rollback input tests: input definitions built from structs, the input layer and
// gamepad 0 through the fake XInput loader, a record round trip through the synchronised block.
#pragma once

#include "Files/Code/Script.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A field of a definition struct: a name with one code (a number) or several (an array).
struct DefinitionField {
    std::string name;
    std::vector<double> codes;
    bool asArray = false;
};

class RollbackInputTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new struct holding the fields (kept alive until the test ends).
    KVObjectBase* Struct(const std::vector<DefinitionField>& fields);
    // A new struct with one variable of any value (the value is taken).
    KVObjectBase* StructWith(const char* name, RValue value);
    // Gamepad slots made and started, pad 0 plugged or not (its state set in g_FakeXInput[0] first).
    void StartPads(bool padPlugged);
    // The input layer's next frame (the gamepads' with it).
    void NextFrame();
    // The local record built, handed over as player 0's input of the frame and applied.
    std::vector<uint8_t> BuildAndApply();
    // Player's input struct (held until the test ends); the number under a name, or NaN when absent.
    KVObjectBase* PlayerInput(int32_t player, bool withMocks);
    static double Field(KVObjectBase* input, const char* name);

private:
    std::deque<RValue> m_held;  // stable addresses: a struct is created into its holder
    bool m_padsStarted = false;
};
