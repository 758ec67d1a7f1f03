// Shared set-up of the struct semantics and internal built-in tests: registration, value makers and built-in calls.
#pragma once

#include "Files/Code/Builtin/BuiltinFunction.h"
#include "Files/Code/Value/RValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CScriptRef;
class KVObjectBase;

// Registers the internal built-ins (and with them the struct semantics) once per process.
void StructTest_Install();

// A value that releases what it holds when it goes out of scope.
class Held {
public:
    Held() : value(RValue_MakeUndefined()) {}
    explicit Held(const RValue& v) : value(v) {}
    ~Held() { RValue_Free(&value); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    RValue value;
};

RValue StringValue(const char* text);
RValue ObjectValue(KVObjectBase* object);
// A new struct (class "struct", the script struct prototype).
KVObjectBase* NewScriptStruct();
// A native function object.
CScriptRef* NativeFunction(BuiltinFunction function, bool constructible = false);

// Calls the registered built-in with copies of the arguments as the interpreter would hand them
// (the copies are released after the call); the result starts undefined.
RValue CallInternal(const char* name, const std::vector<RValue>& arguments, KVObjectBase* self = nullptr,
                    KVObjectBase* other = nullptr);

// The script text of a value (F_JS_ToString), or "<failed>" when the conversion fails.
std::string ScriptText(const RValue& value);

class StructTest : public ::testing::Test {
protected:
    void SetUp() override { StructTest_Install(); }
};
