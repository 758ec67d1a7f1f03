// Makers of test values (strings, arrays, structs, instances, methods) and a fixture for conversion tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "Files/Code/Builtin/CurrentBuiltin.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/TextBuilder.h"
#include "Files/Code/Value/ValueServices.h"

namespace value_test {

// Instances in these tests answer their id through the installed reader; this is every test
// instance's id.
constexpr int32_t kInstanceId = 100007;

inline RValue String(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}

// A string value whose record has no text.
inline RValue StringWithoutText()
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, nullptr);
    return v;
}

inline RValue Array(std::initializer_list<RValue> elements)
{
    RValue v = RValue_MakeUndefined();
    RValue_SetNewArray(&v, nullptr);
    int32_t i = 0;
    for (const RValue& element : elements) {
        RValue_SetIndexed(&v, &element, nullptr, i++);
    }
    return v;
}

inline RValue Object(KVObjectBase* object)
{
    RValue v = RValue_MakeUndefined();
    RValue_SetObject(&v, object);
    return v;
}

inline KVObjectBase* NewStruct()
{
    return KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
}

inline KVObjectBase* NewInstance()
{
    return KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_INSTANCE);
}

inline RValue Struct()
{
    return Object(NewStruct());
}

inline RValue Instance()
{
    return Object(NewInstance());
}

inline RValue Method(BuiltinFunction function)
{
    auto* method = new CScriptRef();
    method->nativeFunction = function;
    return Object(method);
}

// Releases what a test value holds (strings and array references).
inline void Release(RValue* v)
{
    RValue_FreeIfOwning(v);
    *v = RValue_MakeUndefined();
}

inline std::string Text(const RValue& v)
{
    TextBuilder text;
    text.AppendValue(&v);
    return text.Text();
}

// The registry record of the built-in the reader tests run as.
inline const FunctionRecord kTestBuiltin = {"test_fn", nullptr, FUNCTION_ANY_ARGUMENTS};

inline int32_t TestInstanceId(const KVObjectBase* /*instance*/)
{
    return kInstanceId;
}

// Runs each test as the built-in "test_fn" with instances answering kInstanceId.
class BuiltinTest : public testing::Test {
protected:
    void SetUp() override { Value_SetInstanceIdReader(&TestInstanceId); }
    void TearDown() override { Value_SetInstanceIdReader(nullptr); }

    CurrentBuiltinScope m_builtin{&kTestBuiltin};
};

}  // namespace value_test
