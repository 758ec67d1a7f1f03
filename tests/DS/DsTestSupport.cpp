// The data-structure tests' fixture and call helpers.
#include "DsTestSupport.h"

#include "Files/DS/Builtins/DsFamily.h"

RValue Num(double d)
{
    return RValue_MakeReal(d);
}

// The value owns its string. Passing it to a call hands it over; otherwise the test has to release
// it.
RValue Str(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_SetString(&v, text);
    return v;
}

RValue Undef()
{
    return RValue_MakeUndefined();
}

RValue Ref(uint32_t tag, int32_t index)
{
    return RValue_MakeRef(tag, index);
}

std::string TextOf(const RValue& v)
{
    const char* text = v.Kind() == KIND_STRING ? RValue_StringText(&v) : nullptr;
    return text != nullptr ? text : "";
}

// The old registrations go first so that the new ones start at index 0, and the store is emptied
// so that tests can count on the first container of a kind having index 0.
void DsTest::SetUp()
{
    Function_FreeAll();
    DS_RegisterFunctions();
    DS_ResetStoreForTests();
}

void DsTest::TearDown()
{
    DS_ResetStoreForTests();
    Function_FreeAll();
}

Owned DsTest_Call(const char* name, std::vector<RValue> args)
{
    // An unknown name fails the expectation but does not stop the function, which returns an
    // undefined result and still releases the arguments.
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    Owned result;
    const FunctionRecord* record = Function_GetRecord(id);
    if (record != nullptr) {
        CurrentBuiltinScope current(record);
        record->function(result.value, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    }
    for (RValue& a : args) {
        RValue_Free(&a);
    }
    return result;
}

double DsTest::Real(const char* name, std::vector<RValue> args)
{
    Owned r = Call(name, std::move(args));
    // Bool and 64-bit integer results fail here, so tests read those through Call.
    EXPECT_EQ(r.value.Kind(), static_cast<uint32_t>(KIND_NUMBER)) << name;
    return r.value.real;
}

std::string DsTest::Text(const char* name, std::vector<RValue> args)
{
    Owned r = Call(name, std::move(args));
    return TextOf(r.value);
}

int32_t DsTest_Create(const char* name, std::vector<RValue> args)
{
    Owned r = DsTest_Call(name, std::move(args));
    EXPECT_EQ(r.value.Kind(), static_cast<uint32_t>(KIND_REF)) << name;
    // The index is the 32-bit integer part of the reference.
    return r.value.i32;
}
