// Shared set-up of the array built-in tests: value builders, a text form of values, registry calls and byte-code callbacks.
#pragma once

#include "Files/Code/Script.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Value builders (each returned value holds its own reference).
RValue Num(double d);
RValue Str(const char* text);
// An array of the values (their references move into it).
RValue Arr(std::vector<RValue> values);
// An array of numbers.
RValue Nums(std::initializer_list<double> numbers);

// "[1,2,\"x\",[3]]", "undefined", "unset", "true", "i32:5", "ptr", "struct"; an array met again
// inside itself prints as "<cycle>".
std::string Text(const RValue& value);

class ScriptErrorCapture;
// The messages a capture saw, errors first, joined with " | ".
std::string Messages(const ScriptErrorCapture& capture);

// What a callback sees: its three arguments as text (missing ones read undefined), and the values.
using ArrayCallback = std::function<void(RValue& result, RValue* arguments)>;

// Every call of a byte-code callback: "name(arg0,arg1,arg2)" with undefined arguments left out.
extern std::vector<std::string> g_callbackCalls;

class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls the registered built-in as the interpreter would (its record is the current built-in,
    // the arguments are the caller's and are released afterwards); the result starts undefined and
    // belongs to the caller.
    RValue Call(const char* name, std::vector<RValue> arguments);
    // Call, then the result's text (released).
    std::string CallText(const char* name, std::vector<RValue> arguments);

    // A script in byte code whose body pushes its arguments 2, 1, 0, calls the probe built-in that
    // runs the callback (the probe notes the call under name) and returns the probe's result. The
    // value is the script's id (a function index), which the built-ins make a method of.
    RValue Callback(const char* name, ArrayCallback callback);

    // Common callbacks: a predicate that keeps everything, is_even, add (accumulator + element).
    RValue KeepAll();
    RValue IsEven();
    RValue Add();

    // A held array the test reads after the call (the test keeps one reference; Share gives another).
    RValue m_held = RValue_MakeUndefined();
    static RValue Share(const RValue& value);

private:
    std::vector<ArrayCallback> m_callbacks;
    double m_savedEpsilon = 0.0;
};
