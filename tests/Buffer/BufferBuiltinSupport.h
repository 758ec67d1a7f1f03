// Calling the buffer_ built-ins by name in tests: argument values, handles and results.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Code/Script.h"

// A script value holding a text.
RValue BufferTest_Text(const char* text);
// A buffer handle.
inline RValue BufferTest_Handle(int32_t index)
{
    return RValue_MakeRef(kRefBuffer, index);
}
// Calls the registered built-in with the arguments (released afterwards); the caller frees the result.
RValue BufferTest_Call(const char* name, std::vector<RValue> args);
// The built-in's result as a number (the test fails when it is not one).
double BufferTest_Real(const char* name, std::vector<RValue> args);
// The index of a buffer handle result (the test fails when it is not a buffer handle).
int32_t BufferTest_HandleIndex(const RValue& result);
// The bytes of a buffer up to its size.
std::string BufferTest_Bytes(int32_t index);
// A whole number of the async_load map of the event being performed (the asynchronous save and load
// events'): -99 when the key is missing; the test fails when there is no map.
int BufferTest_AsyncLoadNumber(const char* key);

// Registers the buffer family alone and empties the buffer table before and after each test.
class BufferBuiltinTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
