// VM_OperatorTexts: one pattern for every operator's fault texts, and the rows where an operator differs.
#include "Files/Code/VM/VMOperatorTexts.h"

#include <string>

namespace {

// What an operator reports besides the operand faults.
enum TextShape : uint8_t {
    kUnary = 0,
    kBinary = 1,        // two operands: second-operand faults and "Execution Error" for a pair without a rule
    kStrings = 2,       // strings read as numbers: "Cannot operate on string type" when one is not
    kDivides = 4,       // "Divide by zero"
    kNamesFirst = 8,    // a first operand's string from a variable is named ":1:" in its text
    kBareFaults = 16,   // the operand faults name neither the operator nor the operand
};

struct Row {
    const char* name;      // "Add" for DoAdd
    const char* firstTag;  // ":1:", or "::" where the operator names no operand number
    uint32_t shape;
};

// Indexed by VMOperatorId.
constexpr Row kRows[VMOPERATOR_COUNT] = {
    {"Add", ":1:", kBinary},
    {"Sub", ":1:", kBinary | kStrings},
    {"Mul", ":1:", kBinary | kBareFaults},
    {"Div", ":1:", kBinary | kStrings | kDivides | kNamesFirst},
    {"Rem", ":1:", kBinary | kStrings | kDivides | kNamesFirst},
    {"Mod", ":1:", kBinary | kStrings | kDivides},
    {"And", ":1:", kBinary | kStrings},
    {"Or", ":1:", kBinary | kStrings},
    {"Xor", ":1:", kBinary | kStrings},
    {"Shl", "::", kBinary | kStrings},
    {"Shr", ":1:", kBinary | kStrings},
    {"Neg", ":1:", kUnary | kStrings},
    {"Not", "::", kUnary | kStrings},
};

// The texts an operator words otherwise than the pattern.
enum Field : uint8_t { kFirstFault, kSecondFault, kUnsupported };

struct Irregular {
    VMOperatorId id;
    Field field;
    VMOperandFault fault;  // for the fault fields
    const char* text;
};

constexpr Irregular kIrregular[] = {
    {VMOPERATOR_SUB, kUnsupported, VMFAULT_NONE, "DoSub:: Execution Error"},
    {VMOPERATOR_MUL, kSecondFault, VMFAULT_ARRAY, "Variable is malformed"},
    {VMOPERATOR_NEG, kFirstFault, VMFAULT_REFERENCE, "DoNeg :1: illegal reference use"},
    {VMOPERATOR_NOT, kFirstFault, VMFAULT_POINTER, "DoNot :: Malformed variable"},
    {VMOPERATOR_NOT, kFirstFault, VMFAULT_UNDEFINED, "DoNot :: Malformed variable"},
};

// What each operand fault is called; a reference reads as malformed.
const char* FaultName(VMOperandFault fault, bool bare)
{
    switch (fault) {
    case VMFAULT_POINTER:
        return "illegal pointer use";
    case VMFAULT_UNDEFINED:
        return "undefined value";
    case VMFAULT_ARRAY:
        return "illegal array use";
    case VMFAULT_MALFORMED:
    case VMFAULT_REFERENCE:
        return bare ? "Variable is malformed" : "Malformed variable";
    default:
        return nullptr;
    }
}

// The made texts live here for the whole process; the structs point into them.
struct OperatorTextState {
    std::string storage[VMOPERATOR_COUNT][2 * VMFAULT_COUNT + 4];
    VMOperatorTexts texts[VMOPERATOR_COUNT] = {};
    bool built = false;
};

OperatorTextState& State()
{
    static OperatorTextState state;
    return state;
}

const char* Keep(std::string* slot, std::string text)
{
    *slot = std::move(text);
    return slot->c_str();
}

void BuildFaults(const Row& row, const char* tag, std::string* storage, const char** faults)
{
    const bool bare = (row.shape & kBareFaults) != 0;
    for (int fault = 0; fault < VMFAULT_COUNT; ++fault) {
        const char* name = FaultName(static_cast<VMOperandFault>(fault), bare);
        if (name == nullptr) {
            faults[fault] = nullptr;
        } else if (bare) {
            faults[fault] = name;
        } else {
            faults[fault] = Keep(&storage[fault], std::string("Do") + row.name + " " + tag + " " + name);
        }
    }
}

void Build(OperatorTextState& state)
{
    for (int id = 0; id < VMOPERATOR_COUNT; ++id) {
        const Row& row = kRows[id];
        std::string* storage = state.storage[id];
        VMOperatorTexts& texts = state.texts[id];
        const std::string prefix = std::string("Do") + row.name;
        BuildFaults(row, row.firstTag, storage, texts.firstFaults);
        if ((row.shape & kBinary) != 0) {
            BuildFaults(row, ":2:", storage + VMFAULT_COUNT, texts.secondFaults);
            texts.unsupported = Keep(&storage[2 * VMFAULT_COUNT], prefix + " :: Execution Error");
        }
        if ((row.shape & kStrings) != 0) {
            const std::string text = " Execution Engine - Cannot operate on string type";
            texts.stringFailed = Keep(&storage[2 * VMFAULT_COUNT + 1], prefix + " ::" + text);
            const char* firstTag = (row.shape & kNamesFirst) != 0 ? " :1:" : " ::";
            texts.firstVariableStringFailed = Keep(&storage[2 * VMFAULT_COUNT + 2], prefix + firstTag + text);
        }
        if ((row.shape & kDivides) != 0) {
            texts.divideByZero = Keep(&storage[2 * VMFAULT_COUNT + 3], prefix + " :: Divide by zero");
        }
    }
    for (const Irregular& irregular : kIrregular) {
        VMOperatorTexts& texts = state.texts[irregular.id];
        switch (irregular.field) {
        case kFirstFault:
            texts.firstFaults[irregular.fault] = irregular.text;
            break;
        case kSecondFault:
            texts.secondFaults[irregular.fault] = irregular.text;
            break;
        case kUnsupported:
            texts.unsupported = irregular.text;
            break;
        }
    }
    state.built = true;
}

}  // namespace

const VMOperatorTexts& VM_OperatorTexts(VMOperatorId id)
{
    OperatorTextState& state = State();
    if (!state.built) {
        Build(state);
    }
    return state.texts[id < VMOPERATOR_COUNT ? id : VMOPERATOR_ADD];
}
