// The data-structure tests' fixture: the ds family registered, an empty store, and call helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Script.h"
#include "Files/DS/DsStore.h"
#include "Harness/ScriptErrorCapture.h"

// A value the test owns (released at the end of the scope).
struct Owned {
    Owned() = default;
    explicit Owned(const RValue& v) : value(v) {}
    ~Owned() { RValue_Free(&value); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value(other.value) { other.value = RValue_MakeUndefined(); }
    RValue value = RValue_MakeUndefined();
};

// Argument builders (the call releases them).
RValue Num(double d);
RValue Str(const char* text);
RValue Undef();
RValue Ref(uint32_t tag, int32_t index);

class DsTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls the registered built-in; the result's previous content is the undefined value.
    static Owned Call(const char* name, std::vector<RValue> args);
    static double Real(const char* name, std::vector<RValue> args);
    static std::string Text(const char* name, std::vector<RValue> args);
    // The index of a create built-in's reference.
    static int32_t Create(const char* name, std::vector<RValue> args = {});
};

// The text of a string value ("" for anything else).
std::string TextOf(const RValue& v);
