// Calling registered built-ins by name from tests.
#include "BuiltinCall.h"
#include "Harness/BuiltinRowCall.h"

#include <gtest/gtest.h>

namespace builtin_test {

// Wraps values so that tests can build arguments, call a built-in by name and read its result
// without releasing anything by hand. The builders fill a Value, CallBuiltin passes copies to the
// registered row, and Text or ArrayTexts turns the result into strings to compare.
std::string Value::Text() const
{
    const char* text = RValue_StringText(&value);
    if (value.Kind() != KIND_STRING) {
        return "<not a string>";
    }
    // A string value may have no text pointer, and building a std::string from null is undefined,
    // so it reads as empty.
    return text != nullptr ? std::string(text) : std::string();
}

Value Num(double d)
{
    return Value(RValue_MakeReal(d));
}

Value Str(const char* text)
{
    Value v;
    RValue_SetString(&v.value, text);
    return v;
}

Value Undef()
{
    return Value();
}

Value Obj(KVObjectBase* object)
{
    Value v;
    RValue_SetObject(&v.value, object);
    return v;
}

Value Array(std::initializer_list<Value> elements)
{
    Value v;
    RValue_SetNewArray(&v.value, nullptr);
    int32_t i = 0;
    for (const Value& e : elements) {
        RValue_SetIndexed(&v.value, &e.value, nullptr, i++);
    }
    return v;
}

Value CallBuiltin(const char* name, const std::vector<Value>& args, CInstance* self, CInstance* other)
{
    // The call gets references of its own, so the caller's values stay usable afterwards.
    std::vector<RValue> copies(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        RValue_CopyInit(&copies[i], &args[i].value);
    }
    Value result;
    // Plain assignment takes over the returned reference, which the Value then releases.
    result.value = Builtin_CallRow(name, std::move(copies), self, other);
    return result;
}

std::vector<std::string> ArrayTexts(const Value& array)
{
    std::vector<std::string> texts;
    if (array.value.Kind() != KIND_ARRAY || array.value.arr == nullptr) {
        return texts;
    }
    for (int32_t i = 0; i < array.value.arr->length; ++i) {
        TextBuilder text;
        text.AppendValue(&array.value.arr->elements[i]);
        texts.emplace_back(text.Text());
    }
    return texts;
}

}  // namespace builtin_test
