// VMOperand: one operand of an operator instruction, read from its stack slot as the type it computes as.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/Value/RValue.h"

struct RefString;

// What an operand computes as. The stack types keep their codes; a variable resolves to one of
// them, or to a pointer or undefined for the instructions that compare or convert those.
enum VMOperandType : uint8_t {
    VMOPERAND_REAL = VMTYPE_DOUBLE,
    VMOPERAND_FLOAT = VMTYPE_FLOAT,
    VMOPERAND_INT32 = VMTYPE_INT32,
    VMOPERAND_INT64 = VMTYPE_INT64,
    VMOPERAND_BOOL = VMTYPE_BOOL,
    VMOPERAND_NONE = VMTYPE_VARIABLE,  // nothing any rule computes: a variable of an unusable kind, types 8-15
    VMOPERAND_STRING = VMTYPE_STRING,
    VMOPERAND_POINTER = 8,  // the 64-bit payload of a ptr, struct or array value
    VMOPERAND_UNDEFINED = 9,
};

// Why a variable operand has no type.
enum VMOperandFault : uint8_t {
    VMFAULT_NONE = 0,
    VMFAULT_POINTER,    // "illegal pointer use"
    VMFAULT_UNDEFINED,  // "undefined value"
    VMFAULT_ARRAY,      // "illegal array use"
    VMFAULT_MALFORMED,  // "Malformed variable"
    VMFAULT_REFERENCE,  // a reference value: malformed, except where an instruction names it
    VMFAULT_UNDEFINED_OR_NULL,
    VMFAULT_UNSET,
    VMFAULT_COUNT,
};

// How each value kind of a variable operand resolves, for one family of instructions.
struct VMKindMap {
    struct Rule {
        uint8_t type;
        uint8_t fault;
    };
    static constexpr uint32_t kKindCount = 16;  // kinds 0 .. 15; any other kind word is unset or malformed

    Rule kinds[kKindCount];
    Rule unset;

    // A map in which every kind is malformed, to be filled in.
    static constexpr VMKindMap Malformed()
    {
        VMKindMap map{};
        for (Rule& rule : map.kinds) {
            rule = {VMOPERAND_NONE, VMFAULT_MALFORMED};
        }
        map.unset = {VMOPERAND_NONE, VMFAULT_MALFORMED};
        return map;
    }
    constexpr Rule Lookup(uint32_t kind) const
    {
        if (kind < kKindCount) {
            return kinds[kind];
        }
        return kind == KIND_UNSET ? unset : Rule{VMOPERAND_NONE, VMFAULT_MALFORMED};
    }
};

// The arithmetic and bit operators' resolution: number and bool compute as doubles (their payload),
// strings as strings, int32 and int64 as themselves; arrays, pointers, undefined and references are
// faults of their own, every other kind is malformed.
extern const VMKindMap VM_ARITHMETIC_KINDS;

// An operand read on the operators' fast paths: a double slot, an int32 slot or a variable slot
// holding a number. Every rule treats these pairs alike, as doubles unless both are int32 slots, so
// the handlers compute them before (and instead of) the general operand course.
struct VMFastNumber {
    double real;
    int32_t i32;
    bool isInt32;  // an int32 slot (a number value is never one)

    double AsReal() const { return isInt32 ? static_cast<double>(i32) : real; }
};

// Reads the slot of the declared stack type as a fast number; false for every other slot or kind.
inline bool VM_ReadFastNumber(const uint8_t* slot, uint32_t declaredType, VMFastNumber* number)
{
    switch (declaredType) {
    case VMTYPE_DOUBLE:
        number->real = VMStack_Read<double>(slot);
        number->isInt32 = false;
        return true;
    case VMTYPE_INT32:
        number->i32 = VMStack_Read<int32_t>(slot);
        number->isInt32 = true;
        return true;
    case VMTYPE_VARIABLE:
        if ((VMStack_Read<uint32_t>(slot + offsetof(RValue, kind)) & KIND_MASK) != KIND_NUMBER) {
            return false;
        }
        number->real = VMStack_Read<double>(slot);
        number->isInt32 = false;
        return true;
    default:
        return false;
    }
}

// An operand popped from the value stack. It owns what its slot owned (a string slot's reference, a
// variable's string, array or object) until it is released, taken into a result or destroyed, so a
// handler left by an error unwinding releases its operands too.
class VMOperand {
public:
    VMOperand() = default;
    ~VMOperand() { Release(); }
    VMOperand(const VMOperand&) = delete;
    VMOperand& operator=(const VMOperand&) = delete;

    // Reads the slot of the declared stack type; a variable resolves through the map. Returns the
    // address just past the slot.
    uint8_t* Read(uint8_t* slot, uint32_t declaredType, const VMKindMap& map)
    {
        switch (declaredType) {
        case VMTYPE_DOUBLE:
            type = VMOPERAND_REAL;
            real = VMStack_Read<double>(slot);
            return slot + sizeof(double);
        case VMTYPE_INT32:
            type = VMOPERAND_INT32;
            i32 = VMStack_Read<int32_t>(slot);
            return slot + sizeof(int32_t);
        case VMTYPE_VARIABLE:
            ReadVariable(VMStack_Value(slot), map);
            return slot + sizeof(RValue);
        default:
            return ReadOther(slot, declaredType);
        }
    }

    // Drops what the operand owns.
    void Release()
    {
        if (m_record != nullptr || m_value != nullptr) {
            ReleaseOwned();
        }
    }

    // Hands the string reference over to the caller (a result that keeps the record).
    RefString* TakeString();

    // The text of a string operand: null when it has no record or no text.
    const char* Text() const;
    uint32_t TextLength() const;

    // A string operand becomes the double String_ParseReal reads from it and lets its string go;
    // false, with "unable to convert string ... to float" raised, when the text is no number.
    bool ParseReal();

    // The value of a real, int32, int64 or bool operand as a double, and of an int32, int64 or bool
    // operand as an int64 (0 for other types).
    double AsReal() const
    {
        switch (type) {
        case VMOPERAND_REAL:
            return real;
        case VMOPERAND_INT32:
        case VMOPERAND_BOOL:
            return static_cast<double>(i32);
        case VMOPERAND_INT64:
            return static_cast<double>(i64);
        default:
            return 0.0;
        }
    }

    int64_t AsInt64() const
    {
        switch (type) {
        case VMOPERAND_INT32:
        case VMOPERAND_BOOL:
            return i32;
        case VMOPERAND_INT64:
            return i64;
        default:
            return 0;
        }
    }

    uint8_t type = VMOPERAND_NONE;
    uint8_t fault = VMFAULT_NONE;
    bool fromVariable = false;
    bool isArray = false;  // a variable holding an array
    uint32_t kind = KIND_UNSET;  // a variable's kind
    union {
        double real;
        float single;
        int32_t i32;
        int64_t i64 = 0;  // int64 values and pointer payloads
        RefString* text;
    };

private:
    void ReadVariable(RValue* value, const VMKindMap& map)
    {
        kind = value->Kind();
        const VMKindMap::Rule rule = map.Lookup(kind);
        type = rule.type;
        fault = rule.fault;
        fromVariable = true;
        isArray = kind == KIND_ARRAY;
        // Payloads by type: doubles for numbers and bools, the low half for int32 and references,
        // the whole word for int64 and pointers.
        i64 = value->i64;
        if (!value->KindIn(KIND_MASK_NUMERIC)) {
            m_value = value;
        }
    }
    uint8_t* ReadOther(uint8_t* slot, uint32_t declaredType);
    void ReleaseOwned();

    RefString* m_record = nullptr;  // the reference a string slot owns
    RValue* m_value = nullptr;      // a variable slot whose content must be released
};
