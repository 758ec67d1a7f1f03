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
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other) {
            RValue_Free(&value);
            value = other.value;
            other.value = RValue_MakeUndefined();
        }
        return *this;
    }
    RValue value = RValue_MakeUndefined();
};

// Argument builders (the call releases them).
RValue Num(double d);
RValue Str(const char* text);
RValue Undef();
RValue Ref(uint32_t tag, int32_t index);

// Calls a registered built-in (as the current built-in); the arguments are released.
Owned DsTest_Call(const char* name, std::vector<RValue> args);
// The index of a create built-in's reference.
int32_t DsTest_Create(const char* name, std::vector<RValue> args = {});

class DsTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static Owned Call(const char* name, std::vector<RValue> args) { return DsTest_Call(name, std::move(args)); }
    static double Real(const char* name, std::vector<RValue> args);
    static std::string Text(const char* name, std::vector<RValue> args);
    static int32_t Create(const char* name, std::vector<RValue> args = {})
    {
        return DsTest_Create(name, std::move(args));
    }
};

// The text of a string value ("" for anything else).
std::string TextOf(const RValue& v);
