// Test rows for the operator instructions: operand makers, expectations and the fixture that runs them.
#include "VM/OperatorTestSupport.h"

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Harness/ScriptErrorCapture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The fields are filled by position, so this order has to match the order in which Operand
// declares them. The text pointer is stored as it is, and the characters must live as long as the
// operand.
Operand Make(Form form, uint32_t kind, double real, int64_t integer, const char* text)
{
    return Operand{form, kind, real, integer, text};
}

// Maps the letter of a ret instruction to the type code that indexes VM_SLOT_SIZE in Check. Any
// letter without a case of its own, 'v' included, counts as a variable.
uint32_t TypeCode(char type)
{
    switch (type) {
    case 'd': return VMTYPE_DOUBLE;
    case 'f': return VMTYPE_FLOAT;
    case 'i': return VMTYPE_INT32;
    case 'l': return VMTYPE_INT64;
    case 'b': return VMTYPE_BOOL;
    case 's': return VMTYPE_STRING;
    default: return VMTYPE_VARIABLE;
    }
}

// Raw words of a push of a double or float constant, so that every bit pattern (NaN, infinities,
// -0) reaches the stack exactly.
std::string RawPush(uint32_t type, const void* bits, size_t size)
{
    // Size must be 4 or 8. A float fills only words[0]; a double fills both in memory order, so on
    // a little-endian machine 1.0 becomes 0x00000000 0x3ff00000.
    uint32_t words[2] = {};
    std::memcpy(words, bits, size);
    char text[96];
    const uint32_t word = VMInstr_Make(VMOP_PUSH, type, 0, 0);
    if (size == sizeof(float)) {
        std::snprintf(text, sizeof(text), ".word 0x%08x 0x%08x\n", word, words[0]);
    } else {
        std::snprintf(text, sizeof(text), ".word 0x%08x 0x%08x 0x%08x\n", word, words[0], words[1]);
    }
    return text;
}

// The value travels by its index in g_testValues, passed as the single call argument, so kinds
// that have no push instruction of their own can still be operands.
std::string PushValue(size_t index)
{
    return "push.i " + std::to_string(index) + "\nconv.i.v\ncall.i vm_test_value 1\n";
}

RValue MakeValue(const Operand& operand)
{
    RValue value = RValue_MakeUndefined();
    switch (operand.kind) {
    case KIND_NUMBER: return RValue_MakeReal(operand.real);
    case KIND_INT32: return RValue_MakeInt32(static_cast<int32_t>(operand.integer));
    case KIND_INT64: return RValue_MakeInt64(operand.integer);
    case KIND_BOOL: return RValue_MakeBool(operand.integer != 0);
    case KIND_NULL: return RValue_MakeNull();
    case KIND_UNSET: return RValue_MakeUnset();
    case KIND_REF: return RValue_MakeRef(1, static_cast<int32_t>(operand.integer));
    case KIND_STRING:
        // The reference made here passes to the g_testValues entry that Push adds, and ForgetRow
        // gives it back.
        RValue_SetString(&value, operand.text);
        return value;
    case KIND_VEC3:
        // Only the kind changes; the payload stays as RValue_MakeUndefined left it, so rows can
        // depend on the kind alone.
        value.kind = KIND_VEC3;
        return value;
    default:
        return value;
    }
}

// How many records of the row's tables are the record (a result may be a string the row pushed).
int32_t HoldersOf(const RefString* record)
{
    int32_t count = 0;
    for (const RefString* held : g_testStrings) {
        // Counts entries, not distinct owners: a record held by two entries counts twice, as each
        // entry is expected to hold its own reference.
        count += held == record ? 1 : 0;
    }
    for (const RValue& value : g_testValues) {
        count += value.Kind() == KIND_STRING && value.str == record ? 1 : 0;
    }
    return count;
}

// Builds the label shown in failure messages. %g keeps six significant digits, so close numbers
// can read alike here although the pushed bits differ.
std::string Describe(const Operand& operand)
{
    char text[64];
    switch (operand.form) {
    case Form::Double:
    case Form::Float:
        std::snprintf(text, sizeof(text), "%s %g", operand.form == Form::Double ? "d" : "f", operand.real);
        return text;
    case Form::String:
        return std::string("s \"") + operand.text + "\"";
    case Form::Value:
        if (operand.kind == KIND_STRING) {
            return std::string("v string \"") + operand.text + "\"";
        }
        std::snprintf(text, sizeof(text), "v kind %u (%g, %lld)", operand.kind, operand.real,
                      static_cast<long long>(operand.integer));
        return text;
    case Form::Shared:
        return "shared value " + std::to_string(operand.integer);
    default:
        return std::string(Suffix(operand)) + " " + std::to_string(operand.integer);
    }
}

}  // namespace

Operand Dbl(double x) { return Make(Form::Double, 0, x, 0, nullptr); }
// Widening to double is exact for ordinary values, so the cast back to float in Push restores the
// same number.
Operand Flt(float x) { return Make(Form::Float, 0, x, 0, nullptr); }
Operand I32(int32_t x) { return Make(Form::Int32, 0, 0, x, nullptr); }
Operand I64(int64_t x) { return Make(Form::Int64, 0, 0, x, nullptr); }
// Takes an integer and not a bool, so a row can push a raw boolean slot holding something other
// than 0 or 1.
Operand Bool(int32_t x) { return Make(Form::Bool, 0, 0, x, nullptr); }
Operand Str(const char* text) { return Make(Form::String, 0, 0, 0, text); }
Operand VNum(double x) { return Make(Form::Value, KIND_NUMBER, x, 0, nullptr); }
Operand VI32(int32_t x) { return Make(Form::Value, KIND_INT32, 0, x, nullptr); }
Operand VI64(int64_t x) { return Make(Form::Value, KIND_INT64, 0, x, nullptr); }
Operand VBool(bool x) { return Make(Form::Value, KIND_BOOL, 0, x ? 1 : 0, nullptr); }
Operand VStr(const char* text) { return Make(Form::Value, KIND_STRING, 0, 0, text); }
Operand VUndefined() { return Make(Form::Value, KIND_UNDEFINED, 0, 0, nullptr); }
Operand VNull() { return Make(Form::Value, KIND_NULL, 0, 0, nullptr); }
Operand VUnset() { return Make(Form::Value, KIND_UNSET, 0, 0, nullptr); }
Operand VRef(int32_t index) { return Make(Form::Value, KIND_REF, 0, index, nullptr); }
Operand VVec3() { return Make(Form::Value, KIND_VEC3, 0, 0, nullptr); }
// The integer is an index into the entries that SetUp builds. Two operands naming the same index
// therefore refer to one entry, which gives rows about identity something to compare.
Operand Shared(SharedValue which) { return Make(Form::Shared, 0, 0, which, nullptr); }

// Like the other modifiers, this returns a changed copy, so calls can be chained on a temporary.
// The width replaces the table width in Check, but has no effect when the code returns a variable.
Expected Expected::Bytes(int32_t bytes) const
{
    Expected copy = *this;
    copy.slotBytes = bytes;
    return copy;
}

Expected Expected::Slot(char type) const
{
    Expected copy = *this;
    copy.slotType = type;
    return copy;
}

// The kind also selects which field Check compares: with KIND_INT32 it reads integer and no longer
// real.
Expected Expected::OfKind(uint32_t valueKind) const
{
    Expected copy = *this;
    copy.kind = valueKind;
    return copy;
}

// Replaces the error list and leaves hasResult alone, so the row must report these errors and
// still return its result. Fault is for rows that stop without one.
Expected Expected::Raising(std::initializer_list<const char*> texts) const
{
    Expected copy = *this;
    copy.errors.assign(texts.begin(), texts.end());
    return copy;
}

Expected Real(double x)
{
    Expected e;
    e.real = x;
    return e;
}

Expected Int32(int32_t x)
{
    Expected e;
    e.kind = KIND_INT32;
    e.integer = x;
    e.slotType = 'i';
    return e;
}

Expected Int64(int64_t x)
{
    Expected e;
    e.kind = KIND_INT64;
    e.integer = x;
    e.slotType = 'l';
    return e;
}

Expected BoolResult(bool x)
{
    Expected e;
    e.kind = KIND_BOOL;
    // Stored in real because Check has no case for KIND_BOOL and its default branch compares real.
    e.real = x ? 1.0 : 0.0;
    e.slotType = 'b';
    return e;
}

Expected Text(const char* text)
{
    Expected e;
    e.kind = KIND_STRING;
    e.text = text;
    e.slotType = 's';
    return e;
}

Expected Fault(std::initializer_list<const char*> texts)
{
    Expected e;
    e.hasResult = false;
    e.errors.assign(texts.begin(), texts.end());
    return e;
}

const char* Suffix(const Operand& operand)
{
    switch (operand.form) {
    case Form::Double: return "d";
    case Form::Float: return "f";
    case Form::Int32: return "i";
    case Form::Int64: return "l";
    case Form::Bool: return "b";
    case Form::String: return "s";
    default: return "v";
    }
}

bool IsVariable(const Operand& operand)
{
    return operand.form == Form::Value || operand.form == Form::Shared;
}

void OperatorTest::SetUp()
{
    InterpreterTest::SetUp();
    g_testStrings.clear();
    g_testValues.clear();
    // POINTER_HIGH has to stay the last shared index, or the assignments below would run past the
    // table. Entries not assigned below remain undefined.
    g_testValues.resize(POINTER_HIGH + 1, RValue_MakeUndefined());
    RValue_SetNewArray(&g_testValues[ARRAY_A], nullptr);
    RValue_SetNewArray(&g_testValues[ARRAY_B], nullptr);
    RValue_SetObject(&g_testValues[STRUCT_A], KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    RValue_SetObject(&g_testValues[STRUCT_B], KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT));
    // These are bare addresses that nothing here dereferences; they supply two distinct pointers
    // in a known order.
    g_testValues[POINTER_LOW] = RValue_MakePtr(reinterpret_cast<void*>(0x1000));
    g_testValues[POINTER_HIGH] = RValue_MakePtr(reinterpret_cast<void*>(0x2000));
    // Marks the border in the table: entries below it last for the whole test, and entries from it
    // onward belong to the current row.
    m_sharedCount = g_testValues.size();
}

void OperatorTest::TearDown()
{
    // Drops what a row may have left behind, so that the loop below meets only the shared entries.
    // The base fixture is torn down last, after every value has been released.
    ForgetRow();
    for (RValue& value : g_testValues) {
        RValue_Free(&value);
    }
    g_testValues.clear();
    InterpreterTest::TearDown();
}

// Releases the table's references and cuts both tables back to their state after SetUp. A second
// call finds nothing to release. Assembler text from Push must not be run afterwards, because its
// indices no longer name the same entries.
void OperatorTest::ForgetRow()
{
    for (RefString* record : g_testStrings) {
        RefString::DecRef(record);
    }
    g_testStrings.clear();
    for (size_t i = m_sharedCount; i < g_testValues.size(); ++i) {
        RValue_Free(&g_testValues[i]);
    }
    g_testValues.resize(m_sharedCount);
}

// Returns the assembler text for one operand and, for strings and values, also adds a table entry
// that the text names by index. The entry must stay in place until the code has run.
std::string OperatorTest::Push(const Operand& operand)
{
    switch (operand.form) {
    case Form::Double:
        return RawPush(VMTYPE_DOUBLE, &operand.real, sizeof(double));
    case Form::Float: {
        // Narrowed first because RawPush copies raw bytes: the first four bytes of a double are
        // not the float of the same value.
        const float single = static_cast<float>(operand.real);
        return RawPush(VMTYPE_FLOAT, &single, sizeof(float));
    }
    case Form::Int32:
        return "push.i " + std::to_string(operand.integer) + "\n";
    case Form::Int64:
        return "push.l " + std::to_string(operand.integer) + "\n";
    case Form::Bool:
        return "push.b " + std::to_string(operand.integer) + "\n";
    case Form::String:
        g_testStrings.push_back(RefString_Create(operand.text, std::strlen(operand.text)));
        return "push.s " + std::to_string(g_testStrings.size() - 1) + "\n";
    case Form::Value:
        g_testValues.push_back(MakeValue(operand));
        return PushValue(g_testValues.size() - 1);
    default:
        return PushValue(static_cast<size_t>(operand.integer));
    }
}

// Each string operand gets its own record, so once a run is over and its result freed, the table
// holds the one remaining reference. A higher count means a leak, a lower one a release too many.
void OperatorTest::ExpectReferencesBack(const std::string& what)
{
    for (RefString* record : g_testStrings) {
        EXPECT_EQ(record->RefCount(), 1) << what << ": a string slot's reference";
    }
    for (const RValue& value : g_testValues) {
        if (value.Kind() == KIND_STRING) {
            EXPECT_EQ(value.str->RefCount(), 1) << what << ": a string value's reference";
        }
    }
}

// Runs the same code under both loops against the same table entries, so a reference lost in the
// first run would also disturb the second. It doesn't clear the row; the caller does that with
// ForgetRow.
void OperatorTest::Check(const std::string& what, const std::string& body, char retType, const Expected& expected)
{
    CCode* code = Code(body + "ret." + std::string(1, retType) + "\n");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        const std::string where = what + " (" + LoopName(loop) + ")";
        // Reset before each run, so that a value left by the previous loop can't pass for a return
        // in this one.
        g_returnStackBytes = -1;
        RValue result;
        {
            ScriptErrorCapture capture;
            result = Run(code, loop);
            EXPECT_EQ(capture.Errors(), expected.errors) << where;
        }
        if (!expected.hasResult) {
            // A fault must leave the marker in the result and the byte count at -1, which shows
            // that the ret was never reached.
            EXPECT_EQ(result.Kind(), KIND_NUMBER) << where << ": the result was written";
            EXPECT_EQ(result.real, kResultMarker) << where << ": the result was written";
            EXPECT_EQ(g_returnStackBytes, -1) << where << ": the code went on after the fault";
            continue;
        }
        // A variable return has a fixed width. Otherwise a width set with Bytes wins, and a
        // negative slotBytes means the usual size for the return type.
        const int32_t bytes = retType == 'v' ? VM_VALUE_SLOT
                                             : (expected.slotBytes >= 0 ? expected.slotBytes
                                                                        : static_cast<int32_t>(VM_SLOT_SIZE[TypeCode(retType)]));
        EXPECT_EQ(g_returnStackBytes, bytes) << where << ": result slot width";
        EXPECT_EQ(result.Kind(), expected.kind) << where;
        switch (expected.kind) {
        case KIND_INT32:
            EXPECT_EQ(result.i32, expected.integer) << where;
            break;
        case KIND_INT64:
            EXPECT_EQ(result.i64, expected.integer) << where;
            break;
        case KIND_STRING: {
            const char* text = RValue_StringText(&result);
            EXPECT_EQ(std::string(text != nullptr ? text : ""), expected.text) << where;
            if (result.str != nullptr) {
                // The result holds one reference and each table entry one more. If an operator
                // returns the very string it was given, HoldersOf finds 1 and the count must be 2;
                // a newly made string must have 1.
                EXPECT_EQ(result.str->RefCount(), 1 + HoldersOf(result.str)) << where << ": the result's reference";
            }
            break;
        }
        default:
            // NaN is unequal even to itself, so EXPECT_EQ would fail on a correct result.
            if (std::isnan(expected.real)) {
                EXPECT_TRUE(std::isnan(result.real)) << where << ": " << result.real;
            } else {
                EXPECT_EQ(result.real, expected.real) << where;
            }
            break;
        }
        // Has to come before the reference check, since a result that shares an operand's record
        // would keep its count at 2.
        RValue_Free(&result);
        ExpectReferencesBack(where);
    }
}

void OperatorTest::CheckBinary(const char* op, const char* argument, const Operand& left, const Operand& right,
                               const Expected& expected, char retType)
{
    // The right operand is pushed last and lies on top of the stack, so its suffix comes first: op
    // "add" with I32(5) and Dbl(2) gives "add.d.i". A null or empty argument adds nothing.
    const std::string instruction = std::string(op) + "." + Suffix(right) + "." + Suffix(left) +
                                    (argument != nullptr && *argument != '\0' ? std::string(" ") + argument : "");
    // C++ doesn't fix which Push runs first, so table positions may vary, but each piece of text
    // carries its own index and the left push always stands first in the code.
    const std::string body = Push(left) + Push(right) + instruction + "\n";
    if (retType == 0) {
        // Zero asks for the natural return type: 'v' as soon as one operand is a variable,
        // otherwise the letter the expectation carries, such as 'i' for Int32.
        retType = IsVariable(left) || IsVariable(right) ? 'v' : expected.slotType;
    }
    Check(instruction + " of " + Describe(left) + " and " + Describe(right), body, retType, expected);
    ForgetRow();
}
