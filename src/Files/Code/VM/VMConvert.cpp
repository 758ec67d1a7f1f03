// The conversion instruction: the conversion table between the stack types and the handler registration.
#include "Files/Code/VM/VMConvert.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/VM/VMCompare.h"
#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMOperand.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/StringNumbers.h"
#include "Files/Code/Value/TextBuilder.h"

namespace {

// Numbers are written into a buffer of this size: the longest "%g", "%d" or "%lld" text is 24 bytes.
constexpr int kNumberTextSize = 64;

constexpr const char* kUnsupported = "DoConv :: Execution Error";

// The index is the fault code, so the texts must stay in the order of the VMFAULT constants and a
// new fault needs an entry here. The null entry stands for no fault; ConvertGeneral asks for a
// text only after it has found a fault or an undefined source.
constexpr const char* kFaultTexts[VMFAULT_COUNT] = {
    nullptr,
    "DoConv :1: Malformed variable",
    "DoConv :1: Malformed variable",
    "DoConv :1: illegal array use",
    "DoConv :1: Malformed variable",
    "DoConv :1: Malformed variable",
    "DoConv :1: illegal undefined/null use",
    "DoConv :1: Could not find variable",
};

// Kinds not set here keep the entry that VMKindMap::Malformed() gave them. Unlike the map for set,
// null counts as undefined, while arrays and unset variables have faults of their own. A bool
// variable is read as a real, so its text comes from "%g" and not from the "true"/"false" branch
// of ToText.
constinit const VMKindMap kConvertKinds = [] {
    VMKindMap map = VMKindMap::Malformed();
    map.kinds[KIND_NUMBER] = {VMOPERAND_REAL, VMFAULT_NONE};
    map.kinds[KIND_BOOL] = {VMOPERAND_REAL, VMFAULT_NONE};
    map.kinds[KIND_STRING] = {VMOPERAND_STRING, VMFAULT_NONE};
    map.kinds[KIND_INT32] = {VMOPERAND_INT32, VMFAULT_NONE};
    map.kinds[KIND_REF] = {VMOPERAND_INT32, VMFAULT_NONE};
    map.kinds[KIND_INT64] = {VMOPERAND_INT64, VMFAULT_NONE};
    map.kinds[KIND_PTR] = {VMOPERAND_POINTER, VMFAULT_NONE};
    map.kinds[KIND_OBJECT] = {VMOPERAND_POINTER, VMFAULT_NONE};
    map.kinds[KIND_UNDEFINED] = {VMOPERAND_UNDEFINED, VMFAULT_NONE};
    map.kinds[KIND_NULL] = {VMOPERAND_UNDEFINED, VMFAULT_NONE};
    map.kinds[KIND_ARRAY] = {VMOPERAND_NONE, VMFAULT_ARRAY};
    map.unset = {VMOPERAND_NONE, VMFAULT_UNSET};
    return map;
}();

// Texts are parsed with error reporting on, so failed only fills the out-parameter. A pointer goes
// through uint64 so that one with the top bit set does not turn negative: an i64 of -1 gives about
// 1.8e19.
double ToReal(const VMOperand& source)
{
    switch (source.type) {
    case VMOPERAND_FLOAT:
        return source.single;
    case VMOPERAND_BOOL:
        return source.i32 != 0 ? 1.0 : 0.0;
    case VMOPERAND_STRING: {
        bool failed = false;
        return String_ToReal(source.Text(), true, &failed);
    }
    case VMOPERAND_POINTER:
        return static_cast<double>(static_cast<uint64_t>(source.i64));
    default:
        return source.AsReal();
    }
}

// Integers go straight to float so that they are rounded once. By way of double, an int64 of 2^60
// + 2^36 + 1 would first lose its last 1 and then round down to 2^60, where the direct cast rounds
// up to 2^60 + 2^37.
float ToFloat(const VMOperand& source)
{
    switch (source.type) {
    case VMOPERAND_FLOAT:
        return source.single;
    case VMOPERAND_INT32:
        return static_cast<float>(source.i32);
    case VMOPERAND_INT64:
        return static_cast<float>(source.i64);
    case VMOPERAND_POINTER:
        return static_cast<float>(static_cast<uint64_t>(source.i64));
    default:
        return static_cast<float>(ToReal(source));
    }
}

int64_t ToInt64(const VMOperand& source)
{
    switch (source.type) {
    case VMOPERAND_REAL:
        return Real_ToInt64Truncated(source.real);
    case VMOPERAND_FLOAT:
        return Real_ToInt64Truncated(source.single);
    case VMOPERAND_BOOL:
        return source.i32 != 0 ? 1 : 0;
    case VMOPERAND_STRING: {
        bool failed = false;
        return String_ToInt64(source.Text(), true, &failed);
    }
    case VMOPERAND_POINTER:
        return source.i64;
    default:
        return source.AsInt64();
    }
}

// Reals and floats have their own 32-bit truncation; everything else is widened by ToInt64 and
// then cut, so an int64 of 4294967298 (2^32 + 2) gives 2.
int32_t ToInt32(const VMOperand& source)
{
    switch (source.type) {
    case VMOPERAND_REAL:
        return Real_ToInt32Truncated(source.real);
    case VMOPERAND_FLOAT:
        return Real_ToInt32Truncated(source.single);
    default:
        // Integers, pointers and parsed texts keep their low 32 bits.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ToInt64(source))));
    }
}

// The rule depends on the type. Numbers must be above a threshold, so 0.5, -3 and NaN are false
// and 0.6 is true; bools and pointers only have to be nonzero. ConvertFastNumber repeats the real
// and int32 rules inline, so the two must change together.
bool ToBool(const VMOperand& source)
{
    switch (source.type) {
    case VMOPERAND_REAL:
        return source.real > 0.5;
    case VMOPERAND_FLOAT:
        return source.single > 0.5f;
    case VMOPERAND_INT32:
        return source.i32 > 0;
    case VMOPERAND_INT64:
        return source.i64 > 0;
    case VMOPERAND_STRING: {
        bool failed = false;
        return String_ToBool(source.Text(), true, &failed);
    }
    case VMOPERAND_BOOL:
        return source.i32 != 0;
    default:
        return source.i64 != 0;  // a pointer
    }
}

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments against the format. The gnu_printf flavour accepts "%lld" on Windows targets too.
RefString* FormatText(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

RefString* FormatText(const char* format, ...)
{
    char text[kNumberTextSize];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not what it wrote, so the length
    // is capped at the 63 characters that fit before the terminator. A negative result, meaning
    // failure, gives an empty string.
    return RefString_Create(text, length > 0 ? static_cast<uint64_t>(length < kNumberTextSize ? length : kNumberTextSize - 1) : 0);
}

// The text of a source; a string source hands over its own record.
RefString* ToText(VMOperand& source)
{
    switch (source.type) {
    case VMOPERAND_REAL:
        // "%g" keeps six significant digits, so 1234567.0 becomes "1.23457e+06".
        return FormatText("%g", source.real);
    case VMOPERAND_FLOAT:
        return FormatText("%g", static_cast<double>(source.single));
    case VMOPERAND_INT32:
        return FormatText("%d", source.i32);
    case VMOPERAND_INT64:
    case VMOPERAND_POINTER:
        return FormatText("%lld", static_cast<long long>(source.i64));
    case VMOPERAND_BOOL:
        // The lengths 4 and 5 are those of the two words and must follow any change to them.
        return RefString_Create(source.i32 != 0 ? "true" : "false", source.i32 != 0 ? 4 : 5);
    default:
        return source.TakeString();
    }
}

// Serves typed slots only, since ConvertGeneral refuses a value to a value. An int64 keeps its
// kind because a double cannot hold every integer beyond 2^53, whereas an int32 takes the default
// branch and becomes a real, as it does in ConvertFastNumber.
RValue ToValue(VMOperand& source)
{
    switch (source.type) {
    case VMOPERAND_INT64:
    case VMOPERAND_POINTER:
        return RValue_MakeInt64(source.i64);
    case VMOPERAND_BOOL:
        return RValue_MakeBool(source.i32 != 0);
    case VMOPERAND_STRING: {
        RValue value{};
        // The reference moves from the operand into the value, so the value now owns it.
        value.str = source.TakeString();
        value.kind = KIND_STRING;
        return value;
    }
    default:
        return RValue_MakeReal(ToReal(source));
    }
}

// Converts to the destination and pushes the result over the popped source (released first).
uint8_t* PushConverted(VMOperand& source, uint32_t destination, uint8_t* stackPointer)
{
    // In each case the result is worked out before the release, because a string source is parsed
    // from the text of the record it holds.
    switch (destination) {
    case VMTYPE_DOUBLE: {
        const double value = ToReal(source);
        source.Release();
        return VMStack_Push(stackPointer, value);
    }
    case VMTYPE_FLOAT: {
        const float value = ToFloat(source);
        source.Release();
        return VMStack_Push(stackPointer, value);
    }
    case VMTYPE_INT32: {
        const int32_t value = ToInt32(source);
        source.Release();
        return VMStack_Push(stackPointer, value);
    }
    case VMTYPE_INT64: {
        const int64_t value = ToInt64(source);
        source.Release();
        return VMStack_Push(stackPointer, value);
    }
    case VMTYPE_BOOL: {
        const int32_t value = ToBool(source) ? 1 : 0;
        source.Release();
        return VMStack_Push(stackPointer, value);
    }
    case VMTYPE_STRING:
    case VMTYPE_DEBUG_STRING: {
        RefString* record = ToText(source);
        source.Release();
        return VMStack_Push(stackPointer, record);
    }
    default: {
        const RValue value = ToValue(source);
        source.Release();
        return VMStack_Push(stackPointer, value);
    }
    }
}

// True for the destinations conv can push.
constexpr bool IsDestination(uint32_t type)
{
    // Rests on the numbering of the VMTYPE constants: a new type numbered up to
    // VMTYPE_DEBUG_STRING would be let through and, without a case in PushConverted, be pushed as
    // a full value.
    return type <= VMTYPE_DEBUG_STRING;
}

// conv of a fast number (VMOperand.h) to a number, integer, bool or value slot, converted as the
// general course converts a double or int32 operand. Null for the other conversions (texts, and a
// value to a value, which is refused).
uint8_t* ConvertFastNumber(uint32_t sourceType, uint32_t destination, uint8_t* stackPointer)
{
    // The number is copied out before anything is pushed, as the result may overwrite its slot. On
    // every null return the stack is still untouched, so DoConv can start over with
    // ConvertGeneral.
    VMFastNumber source;
    if (!VM_ReadFastNumber(stackPointer, sourceType, &source)) {
        return nullptr;
    }
    uint8_t* popped = stackPointer + VM_SLOT_SIZE[sourceType];
    switch (destination) {
    case VMTYPE_DOUBLE:
        return VMStack_Push(popped, source.AsReal());
    case VMTYPE_FLOAT:
        return VMStack_Push(popped, source.isInt32 ? static_cast<float>(source.i32) : static_cast<float>(source.real));
    case VMTYPE_INT32:
        return VMStack_Push(popped, source.isInt32 ? source.i32 : Real_ToInt32Truncated(source.real));
    case VMTYPE_INT64:
        return VMStack_Push(popped, source.isInt32 ? int64_t{source.i32} : Real_ToInt64Truncated(source.real));
    case VMTYPE_BOOL:
        return VMStack_Push(popped, static_cast<int32_t>(source.isInt32 ? source.i32 > 0 : source.real > 0.5));
    case VMTYPE_VARIABLE:
        // A real even for an int32 source, matching ToValue.
        return sourceType == VMTYPE_VARIABLE ? nullptr : VMStack_Push(popped, RValue_MakeReal(source.AsReal()));
    default:
        return nullptr;
    }
}

// The variable converted by the generic value readers, as a value of the destination's kind; unset
// for destinations without a reader.
RValue GenericConversion(const RValue* variable, uint32_t destination)
{
    switch (destination) {
    case VMTYPE_DOUBLE:
        return RValue_MakeReal(RValue_ToReal(variable));
    case VMTYPE_FLOAT:
        // Narrowed to float and widened again, so the value carries float precision: 0.1 becomes
        // about 0.100000001.
        return RValue_MakeReal(static_cast<float>(RValue_ToReal(variable)));
    case VMTYPE_INT32:
        return RValue_MakeInt32(RValue_ToInt32(variable));
    case VMTYPE_INT64:
        return RValue_MakeInt64(RValue_ToInt64(variable));
    case VMTYPE_BOOL:
        // Only the exact text "true" counts here; "True", "1" and a null text all give false.
        // ToBool parses with String_ToBool instead.
        if (variable->Kind() == KIND_STRING) {
            const char* text = RValue_StringText(variable);
            return RValue_MakeBool(text != nullptr && std::strcmp(text, "true") == 0);
        }
        return RValue_MakeBool(RValue_ToBool(variable));
    case VMTYPE_STRING:
    case VMTYPE_DEBUG_STRING: {
        TextBuilder text;
        text.AppendValue(variable);
        RValue value = RValue_MakeUndefined();
        RValue_SetString(&value, text.Text());
        return value;
    }
    default:
        // Unset is the signal to ConvertFaultedVariable that there is nothing to push.
        return RValue_MakeUnset();
    }
}

// A mapping fault of a variable source. While errors are suppressed (watch code, breakpoint
// conditions) the fault ends the frame and the variable is still converted the generic way: the
// ended frame hands its top value on as its result, so the converted value is left there as a full
// value. An unset variable is not converted.
uint8_t* ConvertFaultedVariable(VMOperand& source, uint8_t fault, uint8_t* stackPointer, uint32_t sourceType,
                                uint32_t destination, VMFrame* frame)
{
    uint8_t* stopped = VM_ExecutionError(frame, "%s", kFaultTexts[fault]);
    // The generic conversion needs all three: a variable source, a fault other than unset, and
    // suppressed errors. In any other case the stack pointer from the error report is the result.
    if (sourceType != VMTYPE_VARIABLE || fault == VMFAULT_UNSET || !Error_IsSuppressed()) {
        return stopped;
    }
    // Reads the variable from its original slot, so it has to come before the release, which may
    // give up what that slot refers to.
    RValue converted = GenericConversion(VMStack_Value(stackPointer), destination);
    source.Release();
    if (converted.Kind() == KIND_UNSET) {
        return stopped;
    }
    // Pushed at the pointer the error report returned, not over the popped source, since the frame
    // has ended.
    return VMStack_Push(stopped, converted);
}

[[gnu::noinline]] uint8_t* ConvertGeneral(uint32_t sourceType, uint32_t destination, uint8_t* stackPointer,
                                          VMFrame* frame)
{
    VMOperand source;
    uint8_t* popped = source.Read(stackPointer, sourceType, kConvertKinds);
    if (source.fault != VMFAULT_NONE) {
        return ConvertFaultedVariable(source, source.fault, stackPointer, sourceType, destination, frame);
    }
    if (source.type == VMOPERAND_UNDEFINED) {
        // Undefined converts to bool alone, as false. The kind map gives it no fault, so for other
        // destinations the fault is named here.
        if (destination != VMTYPE_BOOL) {
            return ConvertFaultedVariable(source, VMFAULT_UNDEFINED_OR_NULL, stackPointer, sourceType, destination,
                                          frame);
        }
        source.Release();
        return VMStack_Push(popped, int32_t{0});
    }
    // Besides operands and destinations without a conversion, this refuses a value to a value and
    // a pointer to an int64. ToInt64 does accept pointers, but for the narrower ToInt32.
    const bool unsupported = source.type == VMOPERAND_NONE || !IsDestination(destination) ||
                             (sourceType == VMTYPE_VARIABLE && destination == VMTYPE_VARIABLE) ||
                             (source.type == VMOPERAND_POINTER && destination == VMTYPE_INT64);
    if (unsupported) {
        return VM_ExecutionError(frame, "%s", kUnsupported);
    }
    // A string slot already has the form wanted, so it stays in place. Taking the string out of
    // the operand leaves the reference with the slot, and the unpopped stack pointer is returned.
    // A variable is excluded because its slot holds a whole RValue, not just the record pointer.
    if (source.type == VMOPERAND_STRING && (destination == VMTYPE_STRING || destination == VMTYPE_DEBUG_STRING) &&
        sourceType != VMTYPE_VARIABLE) {
        source.TakeString();
        return stackPointer;  // the same slot
    }
    return PushConverted(source, destination, popped);
}

}  // namespace

uint8_t* DoConv(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    const uint32_t sourceType = (word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK;
    const uint32_t destination = (word >> VMI_SECOND_TYPE_SHIFT) & VMI_TYPE_MASK;
    // Numbers, the common case, skip the general operand course.
    if (uint8_t* converted = ConvertFastNumber(sourceType, destination, stackPointer)) {
        return converted;
    }
    // Reached with the stack as it was on entry, for texts, undefined values, faults and refused
    // pairs among others.
    return ConvertGeneral(sourceType, destination, stackPointer, frame);
}

// Registers set along with conv; VMCompare.cpp has no registration of its own.
void VM_RegisterConvertAndCompareHandlers()
{
    VM_RegisterHandler(VMH_CONV, &DoConv);
    VM_RegisterHandler(VMH_SET, &DoSet);
}
