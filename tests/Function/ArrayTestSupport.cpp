// Shared set-up of the array built-in tests.
#include "Function/ArrayTestSupport.h"

#include "Files/Builtins/MathFamily.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Support/Support_Random.h"
#include "Harness/Assembler.h"
#include "Harness/ScriptErrorCapture.h"

#include <cstdio>
#include <set>

// Probe adds one note per callback run and the tests read them; SetUp empties the list only once
// per test.
std::vector<std::string> g_callbackCalls;

namespace {

// The callbacks of the running test, by probe number (the fixture's list).
std::vector<ArrayCallback>* g_probeCallbacks = nullptr;
// Runs parallel to the callback list: Callback() appends to both, so one number k finds a callback
// and its name.
std::vector<std::string> g_probeNames;

// Argument slots a callback reads: the element or accumulator, the element, the index.
constexpr int kCallbackArguments = 3;
// Built-in variables "argument_relative", "argument" and "argument0" up to this one.
constexpr int kArgumentVariables = 16;

// `open` holds the arrays on the path now being printed, and each is taken out again on leaving.
// An array inside itself therefore prints "<cycle>" instead of recursing forever, while one that
// merely appears twice side by side prints in full both times.
void AddText(const RValue& v, std::string& out, std::set<const RefArray*>& open)
{
    char number[64];
    switch (v.Kind()) {
    case KIND_NUMBER:
        // Seventeen significant digits keep different doubles apart in the text, so
        // 1.0000009536743164 does not read as 1, and negative zero shows as "-0".
        std::snprintf(number, sizeof number, "%.17g", v.real);
        out += number;
        return;
    case KIND_STRING:
        out += '"';
        out += RValue_StringText(&v) != nullptr ? RValue_StringText(&v) : "";
        out += '"';
        return;
    case KIND_UNDEFINED:
        out += "undefined";
        return;
    case KIND_UNSET:
        out += "unset";
        return;
    case KIND_BOOL:
        out += v.real != 0.0 ? "true" : "false";
        return;
    case KIND_INT32:
        // The prefix tells an int32 1 from the real number 1, which the array_unique rows depend
        // on.
        out += "i32:" + std::to_string(v.i32);
        return;
    case KIND_ARRAY:
        break;
    default:
        out += RValue_KindName(&v);
        return;
    }
    if (v.arr == nullptr || open.count(v.arr) != 0) {
        out += "<cycle>";
        return;
    }
    open.insert(v.arr);
    out += "[";
    for (int32_t i = 0; i < v.arr->length; ++i) {
        out += i > 0 ? "," : "";
        AddText(v.arr->elements[i], out, open);
    }
    out += "]";
    open.erase(v.arr);
}

// arr_probe(k, a0, a1, a2): notes the call and runs callback k.
void Probe(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const auto k = static_cast<size_t>(RValue_AsReal(&args[0]));
    std::string note = g_probeNames[k] + "(";
    for (int i = 1; i < argc; ++i) {
        // An undefined argument leaves no text, but the comma of the next one stays: an undefined
        // element at index 1 is noted as "hostile(,1)".
        if (args[i].Kind() != KIND_UNDEFINED) {
            note += i > 1 ? "," : "";
            note += Text(args[i]);
        }
    }
    g_callbackCalls.push_back(note + ")");
    RValue arguments[kCallbackArguments];
    for (int i = 0; i < kCallbackArguments; ++i) {
        arguments[i] = i + 1 < argc ? args[i + 1] : RValue_MakeUndefined();
    }
    (*g_probeCallbacks)[k](result, arguments);
}

void InstallOnce()
{
    // The static initialiser runs once per process, although SetUp calls this for each test.
    // Looking up "argument0" first avoids adding the variables when they already exist.
    static const bool installed = [] {
        Code_Variable_Init(0, 0);
        VM_Init();
        if (Variable_BuiltIn_Find("argument0") < 0) {
            Variable_BuiltIn_Add("argument_relative", nullptr, nullptr);
            Variable_BuiltIn_Add("argument", nullptr, nullptr);
            for (int i = 0; i < kArgumentVariables; ++i) {
                Variable_BuiltIn_Add(("argument" + std::to_string(i)).c_str(), nullptr, nullptr);
            }
        }
        return true;
    }();
    (void)installed;
}

}  // namespace

RValue Num(double d)
{
    return RValue_MakeReal(d);
}

RValue Str(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}

RValue Arr(std::vector<RValue> values)
{
    RValue array = RValue_MakeUndefined();
    RValue_SetNewArray(&array, nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
        RefArray_EnsureIndex(array.arr, &values[i], nullptr, static_cast<int32_t>(i));
        // Arr takes over its values: each is released once it has been stored, so callers pass
        // temporaries and afterwards free only the array.
        RValue_Free(&values[i]);
    }
    return array;
}

RValue Nums(std::initializer_list<double> numbers)
{
    std::vector<RValue> values;
    for (double d : numbers) {
        values.push_back(Num(d));
    }
    return Arr(std::move(values));
}

std::string Messages(const ScriptErrorCapture& capture)
{
    std::string all;
    for (const std::string& e : capture.Errors()) {
        all += (all.empty() ? "" : " | ") + e;
    }
    for (const std::string& w : capture.Warnings()) {
        all += (all.empty() ? "" : " | ") + w;
    }
    return all;
}

std::string Text(const RValue& value)
{
    std::string out;
    std::set<const RefArray*> open;
    AddText(value, out, open);
    return out;
}

// Makes a value that Call may release while the caller keeps its own. Without it, an array passed
// to Call could not be read after the call.
RValue ArrayTest::Share(const RValue& value)
{
    RValue copy = RValue_MakeUndefined();
    RValue_Set(&copy, &value);
    return copy;
}

void ArrayTest::SetUp()
{
    InstallOnce();
    Function_FreeAll();
    Math_RegisterFunctions();
    Function_Add("arr_probe", &Probe, -1);
    Random_ResetForTests();
    m_savedEpsilon = Math_GetEpsilon();
    g_probeCallbacks = &m_callbacks;
    g_probeNames.clear();
    g_callbackCalls.clear();
}

void ArrayTest::TearDown()
{
    RValue_Free(&m_held);
    m_held = RValue_MakeUndefined();
    // The epsilon is global, so the value saved in SetUp is put back to keep a test that changes
    // it from affecting later comparisons.
    g_MathEpsilon = m_savedEpsilon;
    Script_ClearCode();
    Method_ClearCache();
    g_probeCallbacks = nullptr;
    Random_ResetForTests();
    Function_FreeAll();
}

// Takes over the arguments and releases every one of them, on a normal return as well as when an
// error is thrown. The result belongs to the caller, who has to free it, as CallText does.
RValue ArrayTest::Call(const char* name, std::vector<RValue> arguments)
{
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    const FunctionRecord* record = Function_GetRecord(id);
    RValue result = RValue_MakeUndefined();
    // Released also when an error unwinds the call.
    struct Release {
        std::vector<RValue>& values;
        ~Release()
        {
            for (RValue& v : values) {
                RValue_Free(&v);
            }
        }
    } release{arguments};
    if (record != nullptr) {
        CurrentBuiltinScope current(record);
        record->function(result, nullptr, nullptr, static_cast<int>(arguments.size()), arguments.data());
    }
    return result;
}

std::string ArrayTest::CallText(const char* name, std::vector<RValue> arguments)
{
    RValue result = Call(name, std::move(arguments));
    std::string text = Text(result);
    RValue_Free(&result);
    return text;
}

// Assembles a small script that hands its first three arguments to arr_probe and returns the
// answer, so a built-in runs real byte code yet ends up in the C++ callback. The pushes go in
// reverse, argument2, argument1, argument0 and then k, which makes k args[0] in Probe. k is also
// the script slot, and the value returned is 100000 + k: the third callback of a test is 100002.
RValue ArrayTest::Callback(const char* name, ArrayCallback callback)
{
    const auto k = static_cast<int32_t>(m_callbacks.size());
    m_callbacks.push_back(std::move(callback));
    g_probeNames.emplace_back(name);
    std::string text;
    for (int i = kCallbackArguments - 1; i >= 0; --i) {
        text += "push.v args " + std::to_string(Variable_BuiltIn_Find(("argument" + std::to_string(i)).c_str())) + "\n";
    }
    text += "push.i " + std::to_string(k) + "\nconv.i.v\ncall.i arr_probe 4\nret.v\n";
    Assembler assembler;
    EXPECT_TRUE(assembler.Assemble(text)) << assembler.Error();
    Script_SetCode(k, assembler.MakeCode(name, 0, 0));
    Script_Get(k)->ownsCode = true;
    return Num(100000 + k);
}

RValue ArrayTest::KeepAll()
{
    return Callback("keep", [](RValue& result, RValue*) { RValue_SetBool(&result, true); });
}

RValue ArrayTest::IsEven()
{
    return Callback("is_even", [](RValue& result, RValue* a) {
        RValue_SetBool(&result, static_cast<int64_t>(RValue_AsReal(&a[0])) % 2 == 0);
    });
}

RValue ArrayTest::Add()
{
    return Callback("add", [](RValue& result, RValue* a) {
        RValue_SetReal(&result, RValue_AsReal(&a[0]) + RValue_AsReal(&a[1]));
    });
}
