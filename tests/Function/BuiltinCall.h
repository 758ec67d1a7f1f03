// Calling registered built-ins by name from tests, with owned argument and result values.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Script.h"

// Kept in their own namespace: other test files of this folder have value builders of these names.
namespace builtin_test {

// A value the test owns: released when it goes.
class Value {
public:
    Value() = default;
    explicit Value(const RValue& v) : value(v) {}
    ~Value() { RValue_Free(&value); }
    Value(const Value& other) { RValue_CopyInit(&value, &other.value); }
    Value& operator=(const Value& other)
    {
        RValue_Set(&value, &other.value);
        return *this;
    }

    // The text of a string value ("<not a string>" for other kinds).
    std::string Text() const;

    RValue value = RValue_MakeUndefined();
};

Value Num(double d);
Value Str(const char* text);
Value Undef();
Value Obj(KVObjectBase* object);
// A new array of the given values.
Value Array(std::initializer_list<Value> elements);

// Calls the registered built-in with the arguments (self and other as given) and returns its result.
Value CallBuiltin(const char* name, const std::vector<Value>& args, CInstance* self = nullptr,
                  CInstance* other = nullptr);

// The texts of an array value's elements (their text forms).
std::vector<std::string> ArrayTexts(const Value& array);

}  // namespace builtin_test
