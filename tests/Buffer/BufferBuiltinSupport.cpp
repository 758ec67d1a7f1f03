// Calling the buffer_ built-ins by name in tests.
#include "BufferBuiltinSupport.h"
#include "Harness/BuiltinRowCall.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Run/RunAsync.h"

// Builds script arguments, runs registered buffer built-ins by name and unpacks their results for
// assertions. BufferTest_Real goes through BufferTest_Call and frees the result once the number is
// copied out. The fixture clears the function and buffer tables before it registers the family,
// then clears both again, so no handle outlives its test.
RValue BufferTest_Text(const char* text)
{
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, text);
    return value;
}

RValue BufferTest_Call(const char* name, std::vector<RValue> args)
{
    return Builtin_CallRow(name, std::move(args));
}

double BufferTest_Real(const char* name, std::vector<RValue> args)
{
    RValue result = BufferTest_Call(name, std::move(args));
    EXPECT_EQ(result.Kind(), static_cast<uint32_t>(KIND_NUMBER)) << name;
    const double value = result.real;
    RValue_Free(&result);
    return value;
}

int32_t BufferTest_HandleIndex(const RValue& result)
{
    EXPECT_EQ(result.Kind(), static_cast<uint32_t>(KIND_REF));
    // The upper 32 bits of a handle carry the reference kind, the lower 32 the index.
    EXPECT_EQ(static_cast<uint64_t>(result.i64) >> 32, kRefBuffer);
    return result.i32;
}

std::string BufferTest_Bytes(int32_t index)
{
    const IBuffer* buffer = Buffer_Get(index);
    return buffer != nullptr ? std::string(reinterpret_cast<const char*>(buffer->data), buffer->size) : std::string();
}

void BufferBuiltinTest::SetUp()
{
    Function_FreeAll();
    Buffer_ResetForTest();
    Buffer_RegisterFunctions();
}

void BufferBuiltinTest::TearDown()
{
    Buffer_ResetForTest();
    Function_FreeAll();
}

int BufferTest_AsyncLoadNumber(const char* key)
{
    CDS_Map* map = DS_GetMap(*Async_LoadSlot());
    // EXPECT_NE does not stop the function, so a missing map still returns -99.
    EXPECT_NE(map, nullptr) << "the event's async_load map";
    RValue* value = map != nullptr ? map->FindText(key) : nullptr;
    return value != nullptr ? static_cast<int>(value->real) : -99;
}
