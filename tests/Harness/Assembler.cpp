// Assembler for tests: text to instruction words and back.
#include "Harness/Assembler.h"
#include "Harness/DataFileWriter.h"

#include "Files/Code/CCode.h"
#include "Files/Code/CodeEntryTable.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VMBuffer.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns assembler text into 32-bit instruction words, and words back into text. Assemble goes line
// by line: labels are noted, ParseMnemonic finds opcode and types, and EncodeInstruction takes the
// operands from a LineParser and appends words. A branch to a label is written with offset 0 and
// filled in after the last line, since the label may stand further down. Names written with @ are
// only recorded, for the data-file writer to link. Disassemble assembles each line it formats
// again and falls back to raw words if they differ. The tables here serve both directions.
struct NamedValue {
    const char* name;
    int32_t value;
};

// A type without an entry here is written as its number, which ParseType accepts too.
const NamedValue kTypeNames[] = {
    {"d", VMTYPE_DOUBLE}, {"f", VMTYPE_FLOAT}, {"i", VMTYPE_INT32}, {"l", VMTYPE_INT64},
    {"b", VMTYPE_BOOL}, {"v", VMTYPE_VARIABLE}, {"s", VMTYPE_STRING}, {"ds", VMTYPE_DEBUG_STRING},
    {"~", VMTYPE_TILDE}, {"u", VMTYPE_U}, {"e", VMTYPE_SPECIAL},
};

// A scope without an entry is read and written as a signed number.
const NamedValue kScopeNames[] = {
    {"self", VMSCOPE_SELF}, {"other", VMSCOPE_OTHER}, {"all", VMSCOPE_ALL}, {"none", VMSCOPE_NONE},
    {"global", VMSCOPE_GLOBAL}, {"builtin", VMSCOPE_BUILTIN}, {"local", VMSCOPE_LOCAL},
    {"localself", VMSCOPE_LOCAL_OR_SELF}, {"target", VMSCOPE_STACK_TARGET},
    {"container", VMSCOPE_CONTAINER_KEY}, {"argscope", VMSCOPE_ARGUMENT_SCOPE}, {"unset", VMSCOPE_UNSET},
    {"args", VMSCOPE_ARGUMENTS}, {"static", VMSCOPE_STATIC},
};

// The mnemonics, by their written base names; "call" stands for both call opcodes.
const NamedValue kOpcodeNames[] = {
    {"popv", VMOP_POPV}, {"conv", VMOP_CONV}, {"mul", VMOP_MUL}, {"div", VMOP_DIV}, {"rem", VMOP_REM},
    {"mod", VMOP_MOD}, {"add", VMOP_ADD}, {"sub", VMOP_SUB}, {"and", VMOP_AND}, {"or", VMOP_OR},
    {"xor", VMOP_XOR}, {"neg", VMOP_NEG}, {"not", VMOP_NOT}, {"shl", VMOP_SHL}, {"shr", VMOP_SHR},
    {"set", VMOP_SET}, {"pop", VMOP_POP}, {"pushv", VMOP_PUSHV}, {"push.i", VMOP_PUSH_IMMEDIATE},
    {"dup", VMOP_DUP}, {"call", VMOP_CALL}, {"ret", VMOP_RET}, {"exit", VMOP_EXIT}, {"popz", VMOP_POPZ},
    {"b", VMOP_B}, {"bt", VMOP_BT}, {"bf", VMOP_BF}, {"pushenv", VMOP_PUSHENV}, {"popenv", VMOP_POPENV},
    {"push", VMOP_PUSH}, {"push.l", VMOP_PUSH_LOCAL}, {"push.g", VMOP_PUSH_GLOBAL},
    {"push.b", VMOP_PUSH_BUILTIN},
};

// The order counts: EncodeInstruction stores the position plus one, so lt is 1 and gt is 6.
const char* const kCompareNames[] = {"lt", "le", "eq", "ne", "ge", "gt"};

// Joins texts by appending (longer message chains built with + upset GCC 12's overlap warning).
std::string Cat(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (std::string_view part : parts) {
        text += part;
    }
    return text;
}

// Leaves value untouched when the name is not found, so callers can go on to try another reading
// of the text.
bool FindNamed(const NamedValue* table, size_t count, std::string_view name, int32_t* value)
{
    for (size_t i = 0; i < count; ++i) {
        if (name == table[i].name) {
            *value = table[i].value;
            return true;
        }
    }
    return false;
}

// Takes the length from the array's type, so a table and its count cannot get out of step.
template <size_t N>
bool FindNamed(const NamedValue (&table)[N], std::string_view name, int32_t* value)
{
    return FindNamed(table, N, name, value);
}

// Null means the value has no name here; callers then write the number instead.
template <size_t N>
const char* NameOf(const NamedValue (&table)[N], int32_t value)
{
    for (const NamedValue& entry : table) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    return nullptr;
}

// Base 0 follows the C prefixes: 0x is hexadecimal and a leading 0 is octal, so 010 reads as 8.
// The whole token must be used up.
bool ParseInteger(std::string_view token, int64_t* value)
{
    std::string text(token);
    // Needed because strtoll on an empty text stops at its terminator without an error, which
    // would pass as 0.
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0) {
        // Words written in hexadecimal may use the top bit.
        errno = 0;
        unsigned long long unsignedValue = std::strtoull(text.c_str(), &end, 0);
        // strtoull accepts a minus sign and wraps the result around, so negative numbers below the
        // signed range must be refused here.
        if (*end != '\0' || errno != 0 || text[0] == '-') {
            return false;
        }
        // Keeps the bits: 0xFFFFFFFFFFFFFFFF becomes -1.
        parsed = static_cast<long long>(unsignedValue);
    }
    *value = parsed;
    return true;
}

// Takes whatever strtod takes, including inf, nan and exponents. The value is written even when
// the result is false, so it counts only after true.
bool ParseDouble(std::string_view token, double* value)
{
    std::string text(token);
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

// The first character cannot be a digit or a sign, so a branch operand is either a label or a
// number and never both. The casts are needed because the character functions are undefined for
// negative values.
bool IsLabelName(std::string_view token)
{
    if (token.empty() || !(std::isalpha(static_cast<unsigned char>(token[0])) || token[0] == '_')) {
        return false;
    }
    for (char c : token) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
            return false;
        }
    }
    return true;
}

// Commas count as blanks, so "1, 2" and "1 2" give the same tokens and a doubled comma adds no
// empty one. The tokens are views into the line, which must outlive them.
std::vector<std::string_view> SplitTokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (std::isspace(static_cast<unsigned char>(line[i])) || line[i] == ',')) {
            ++i;
        }
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ',') {
            ++i;
        }
        if (i > start) {
            tokens.push_back(line.substr(start, i - start));
        }
    }
    return tokens;
}

// Gives at least one part even for an empty text, so callers may read the first without a check. A
// trailing dot adds an empty part, which ParseType later refuses.
std::vector<std::string_view> SplitDots(std::string_view mnemonic)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t dot = mnemonic.find('.', start);
        parts.push_back(mnemonic.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

bool ParseType(std::string_view suffix, uint32_t* type)
{
    int32_t named = 0;
    if (FindNamed(kTypeNames, suffix, &named)) {
        *type = static_cast<uint32_t>(named);
        return true;
    }
    int64_t number = 0;
    // The digit test keeps out signs. The upper bound matters because the first type is used as an
    // index into the operand size table.
    if (!suffix.empty() && std::isdigit(static_cast<unsigned char>(suffix[0])) && ParseInteger(suffix, &number) &&
        number >= 0 && number < VMTYPE_COUNT) {
        *type = static_cast<uint32_t>(number);
        return true;
    }
    return false;
}

// The suffix the assembler writes for a type: its letters, or its number where it has none.
std::string TypeSuffixText(uint32_t type)
{
    const char* name = NameOf(kTypeNames, static_cast<int32_t>(type));
    return name != nullptr ? Cat({".", name}) : Cat({".", std::to_string(type)});
}

// One instruction being assembled: its word, operand bytes, and where its operands stand.
class LineParser {
public:
    // The operands are views into the source line, so a parser may only live as long as that line;
    // AssembleLine makes a new one for each instruction.
    explicit LineParser(std::vector<std::string_view> operands) : m_operands(std::move(operands)) {}

    // Holds the first failure of the line; see Fail.
    std::string error;
    // A name given for a variable id ("@name") or a function ("@name"): the data-file writer links it.
    std::string namedReference;
    // Has a meaning only when namedReference is not empty.
    bool namedFunction = false;

    size_t Remaining() const { return m_operands.size() - m_next; }
    // Past the end this gives an empty text, as Take does, so a missing operand turns into an
    // ordinary "found ''" message instead of a read out of range.
    std::string_view Peek() const { return m_next < m_operands.size() ? m_operands[m_next] : std::string_view(); }
    std::string_view Take() { return m_next < m_operands.size() ? m_operands[m_next++] : std::string_view(); }

    // Both limits are inclusive. The token is used up even when it is refused, so a caller that
    // wants to try something else has to Peek first.
    bool TakeInteger(int64_t minimum, int64_t maximum, int64_t* value, const char* what)
    {
        std::string_view token = Take();
        if (!ParseInteger(token, value)) {
            return Fail(Cat({"expected ", what, ", found '", token, "'"}));
        }
        if (*value < minimum || *value > maximum) {
            return Fail(Cat({what, " out of range: ", token}));
        }
        return true;
    }

    bool TakeShort(uint32_t* shortField, bool optional)
    {
        // With nothing left, the field keeps the value the caller gave it.
        if (optional && Remaining() == 0) {
            return true;
        }
        int64_t value = 0;
        // Covers the signed and the unsigned way of writing 16 bits: -1 and 65535 give the same
        // field.
        if (!TakeInteger(-32768, 65535, &value, "a short field")) {
            return false;
        }
        *shortField = static_cast<uint32_t>(value) & VMI_SHORT_MASK;
        return true;
    }

    // Names are tried before numbers. A number must fit a signed 16-bit value, because the field
    // is sign-extended when it is formatted again.
    bool TakeScope(uint32_t* shortField)
    {
        std::string_view token = Take();
        int32_t named = 0;
        int64_t number = 0;
        if (FindNamed(kScopeNames, token, &named)) {
            number = named;
        } else if (!ParseInteger(token, &number) || number < -32768 || number > 32767) {
            return Fail(Cat({"expected a scope, found '", token, "'"}));
        }
        *shortField = static_cast<uint32_t>(number) & VMI_SHORT_MASK;
        return true;
    }

    // SCOPE ID [index] [write] [instance]: the reference word, and the scope for the short field.
    bool TakeReference(uint32_t* reference, uint32_t* shortField)
    {
        // The flag means that there is no index, so it starts set and the word "index" clears it.
        uint32_t word = VMREF_NO_INDEX;
        // For "stack" the scope flag stays clear and the short field is 0, as no scope is written
        // in the instruction.
        if (Peek() == "stack") {
            Take();
            *shortField = 0;
        } else {
            if (!TakeScope(shortField)) {
                return false;
            }
            word |= VMREF_SCOPE_IN_WORD;
        }
        int64_t id = 0;
        // A name leaves id 0 in the word as a placeholder until it is linked.
        if (TakeName(false)) {
            id = 0;
        } else if (!TakeInteger(0, VMREF_ID_MASK, &id, "a variable id")) {
            return false;
        }
        word |= static_cast<uint32_t>(id);
        // Modifiers may come in any order, and repeating one changes nothing.
        while (Remaining() > 0) {
            std::string_view modifier = Take();
            if (modifier == "index") {
                word &= ~VMREF_NO_INDEX;
            } else if (modifier == "write") {
                word |= VMREF_FOR_WRITE;
            } else if (modifier == "instance") {
                word |= VMREF_INSTANCE_SCOPE;
            } else {
                return Fail(Cat({"unknown reference modifier '", modifier, "'"}));
            }
        }
        *reference = word;
        return true;
    }

    // "@name": a named use whose id the loader fills in.
    bool TakeName(bool function)
    {
        // Only peeks, so a token that is not a name is still there for the caller's next attempt.
        std::string_view token = Peek();
        // "@@name@@" is a built-in's own name, not a named use.
        if (token.size() < 2 || token[0] != '@' || token[1] == '@') {
            return false;
        }
        Take();
        // Stored without its @ and as an own copy, so it does not depend on the source line.
        namedReference = std::string(token.substr(1));
        namedFunction = function;
        return true;
    }

    // Turns left-over operands into an error, so a surplus operand cannot go unnoticed.
    bool Done()
    {
        if (Remaining() > 0) {
            return Fail(Cat({"unexpected operand '", Peek(), "'"}));
        }
        return true;
    }

    // Keeps the first message, which is nearest to the cause, and returns false so that callers
    // can return its result directly.
    bool Fail(const std::string& message)
    {
        if (error.empty()) {
            error = message;
        }
        return false;
    }

private:
    std::vector<std::string_view> m_operands;
    size_t m_next = 0;
};

// Writes value into an operand area of size bytes (little-endian, the rest zero).
void AppendOperand(std::vector<uint32_t>* words, uint32_t size, uint64_t value)
{
    // The low word goes first: size 8 with value 0x100000002 appends 2 and then 1. Size 0 appends
    // nothing.
    if (size >= 4) {
        words->push_back(static_cast<uint32_t>(value));
    }
    if (size == 8) {
        words->push_back(static_cast<uint32_t>(value >> 32));
    }
}

// Parses the mnemonic into opcode and types; false for an unknown name or a wrong suffix count.
bool ParseMnemonic(std::string_view mnemonic, uint8_t* opcode, uint32_t* firstType, uint32_t* secondType,
                   uint32_t* subOperation, std::string* error)
{
    std::vector<std::string_view> parts = SplitDots(mnemonic);
    std::string base(parts[0]);
    size_t suffixStart = 1;
    // Three parts mean that the middle one belongs to the name: push.g.v is push.g with type v,
    // while push.i has two parts and stays push with type i.
    if (parts[0] == "push" && parts.size() == 3) {
        base = Cat({"push.", parts[1]});
        suffixStart = 2;
    }
    *subOperation = 0;
    if (parts.size() == 1) {
        // These names take no type suffix. The operation number they stand for goes to
        // subOperation, and the types are left as the caller set them.
        for (uint32_t op = VMBREAK_PUSHREF; op <= VMBREAK_CHKINDEX; ++op) {
            if (base == VMBreak_Name(op)) {
                *opcode = VMOP_BREAK;
                *subOperation = op;
                return true;
            }
        }
        if (base == "break") {
            *opcode = VMOP_BREAK;
            return true;
        }
    }
    int32_t named = 0;
    if (!FindNamed(kOpcodeNames, base, &named)) {
        *error = Cat({"unknown instruction '", mnemonic, "'"});
        return false;
    }
    *opcode = static_cast<uint8_t>(named);
    size_t suffixes = parts.size() - suffixStart;
    // The count must match exactly, so a forgotten type is an error and not silently type 0.
    if (static_cast<int>(suffixes) != VMOpcode_SuffixCount(*opcode)) {
        *error = Cat({"'", base, "' takes ", std::to_string(VMOpcode_SuffixCount(*opcode)), " type suffixes"});
        return false;
    }
    // Lets the loop send the first suffix to firstType and the second to secondType.
    uint32_t* types[2] = {firstType, secondType};
    for (size_t i = 0; i < suffixes; ++i) {
        if (!ParseType(parts[suffixStart + i], types[i])) {
            *error = Cat({"unknown type suffix '", parts[suffixStart + i], "'"});
            return false;
        }
    }
    return true;
}

// Encodes one instruction whose mnemonic is parsed; a branch label goes to labelUse.
bool EncodeInstruction(uint8_t opcode, uint32_t firstType, uint32_t secondType, uint32_t subOperation,
                       LineParser& in, std::vector<uint32_t>* words, std::string* label)
{
    uint32_t shortField = 0;
    // Opcodes without the operand bit stand alone; for the others the first type decides how many
    // bytes follow.
    uint32_t operandSize = (opcode & VMOP_BIT_OPERAND) != 0 ? VM_OPERAND_SIZE[firstType] : 0;
    uint64_t operand = 0;
    // Variable references and function ids need an operand word; types 8 to 15 give none.
    bool needsOperandRoom = false;
    bool ok = true;
    switch (opcode) {
    case VMOP_POPV:
    case VMOP_PUSHV:
        ok = in.TakeScope(&shortField);
        break;
    case VMOP_SET: {
        std::string_view kind = in.Take();
        int64_t number = 0;
        bool found = false;
        for (int i = 0; i < 6; ++i) {
            if (kind == kCompareNames[i]) {
                number = i + 1;
                found = true;
            }
        }
        // A plain number from 0 to 15 is accepted as well, so comparison values without a name can
        // still be written.
        if (!found && !(ParseInteger(kind, &number) && number >= 0 && number <= 15)) {
            return in.Fail(Cat({"expected a comparison, found '", kind, "'"}));
        }
        shortField = static_cast<uint32_t>(number) << VMI_COMPARE_SHIFT;
        break;
    }
    case VMOP_POP:
        // With this type the instruction names no variable; its short field holds two signed bytes
        // instead.
        if (firstType == VMTYPE_SPECIAL) {
            int64_t k = 0;
            int64_t move = 0;
            ok = in.TakeInteger(-128, 127, &k, "a swap count") && in.TakeInteger(-128, 127, &move, "a stack move");
            // The masks stop a negative count from spilling over: 5 and -1 give 0xFF05.
            shortField = (static_cast<uint32_t>(k) & 0xFF) | ((static_cast<uint32_t>(move) & 0xFF) << 8);
        } else {
            uint32_t reference = 0;
            ok = in.TakeReference(&reference, &shortField);
            operand = reference;
            needsOperandRoom = true;
        }
        break;
    case VMOP_PUSH:
        switch (firstType) {
        case VMTYPE_DOUBLE: {
            double value = 0;
            std::string_view token = in.Take();
            if (!ParseDouble(token, &value)) {
                return in.Fail(Cat({"expected a number, found '", token, "'"}));
            }
            // Copies the bit pattern, not the number: 1.0 becomes 0x3FF0000000000000.
            std::memcpy(&operand, &value, sizeof(value));
            break;
        }
        case VMTYPE_FLOAT: {
            double value = 0;
            std::string_view token = in.Take();
            if (!ParseDouble(token, &value)) {
                return in.Fail(Cat({"expected a number, found '", token, "'"}));
            }
            // Narrowed to float before its bits are taken, as only 32 bits are stored: 1.5 becomes
            // 0x3FC00000.
            float single = static_cast<float>(value);
            uint32_t bits = 0;
            std::memcpy(&bits, &single, sizeof(bits));
            operand = bits;
            break;
        }
        case VMTYPE_INT64: {
            int64_t value = 0;
            ok = in.TakeInteger(INT64_MIN, INT64_MAX, &value, "an integer");
            operand = static_cast<uint64_t>(value);
            break;
        }
        case VMTYPE_INT32:
        case VMTYPE_BOOL:
        case VMTYPE_STRING:
        case VMTYPE_DEBUG_STRING: {
            int64_t value = 0;
            // Accepts both ways of writing 32 bits. The cast then clears the upper half, so -1 and
            // 4294967295 give the same operand.
            ok = in.TakeInteger(INT32_MIN, UINT32_MAX, &value, "an integer");
            operand = static_cast<uint32_t>(value);
            break;
        }
        case VMTYPE_VARIABLE: {
            uint32_t reference = 0;
            ok = in.TakeReference(&reference, &shortField);
            operand = reference;
            break;
        }
        default:
            // The remaining types carry their value in the short field. It must be given for
            // VMTYPE_SPECIAL and may be left out for the others.
            ok = in.TakeShort(&shortField, firstType != VMTYPE_SPECIAL);
            break;
        }
        break;
    case VMOP_PUSH_IMMEDIATE: {
        int64_t value = 0;
        // Limited to the signed range, unlike TakeShort, so the number written is the one that is
        // printed back.
        ok = in.TakeInteger(-32768, 32767, &value, "a 16-bit immediate");
        shortField = static_cast<uint32_t>(value) & VMI_SHORT_MASK;
        break;
    }
    case VMOP_PUSH_LOCAL:
    case VMOP_PUSH_GLOBAL:
    case VMOP_PUSH_BUILTIN: {
        uint32_t reference = 0;
        ok = in.TakeReference(&reference, &shortField);
        operand = reference;
        needsOperandRoom = true;
        break;
    }
    case VMOP_DUP:
        // "dup swap TOP BELOW" packs two unit counts and a flag into the short field; without
        // "swap" the one operand is the plain count.
        if (in.Peek() == "swap") {
            in.Take();
            int64_t top = 0;
            int64_t below = 0;
            ok = in.TakeInteger(0, VMI_DUP_SWAP_TOP_MASK, &top, "a unit count") &&
                 in.TakeInteger(0, VMI_DUP_SWAP_BELOW_MASK, &below, "a unit count");
            shortField = VMI_DUP_SWAP | static_cast<uint32_t>(top) |
                         (static_cast<uint32_t>(below) << VMI_DUP_SWAP_BELOW_SHIFT);
        } else {
            int64_t count = 0;
            ok = in.TakeInteger(0, VMI_DUP_COUNT_MASK, &count, "a count field");
            shortField = static_cast<uint32_t>(count);
        }
        break;
    case VMOP_CALL:
        // The number of operands picks the opcode: one is the form with only a count, two are a
        // function and a count. The first form gets no operand word, hence the size is reset.
        if (in.Remaining() == 1) {
            opcode = VMOP_CALLV;
            operandSize = 0;
            ok = in.TakeShort(&shortField, false);
        } else {
            int64_t id = 0;
            // A function is given as @name, as a number or as a registered name. For @name the "0"
            // is a placeholder to be linked later.
            std::string_view function = in.TakeName(true) ? std::string_view("0") : in.Take();
            if (!ParseInteger(function, &id)) {
                int32_t found = -1;
                // Looks the name up now, so the functions must be registered before the text is
                // assembled.
                if (!Function_Find(std::string(function).c_str(), &found)) {
                    return in.Fail(Cat({"unknown function '", function, "'"}));
                }
                id = found;
            }
            operand = static_cast<uint32_t>(id);
            ok = in.TakeShort(&shortField, false);
            needsOperandRoom = true;
        }
        break;
    case VMOP_B:
    case VMOP_BT:
    case VMOP_BF:
    case VMOP_PUSHENV:
    case VMOP_POPENV: {
        // A number is an offset in words from the branch itself; a name is left to Assemble.
        std::string_view target = in.Take();
        int64_t offset = 0;
        if (IsLabelName(target)) {
            *label = std::string(target);
        } else if (!ParseInteger(target, &offset) || !VMInstr_BranchOffsetFits(offset)) {
            return in.Fail(Cat({"expected a label or a word offset, found '", target, "'"}));
        }
        // For a label the offset is still 0, and has to be, since Assemble ORs the real one in.
        // Branch words have their own layout and no operand, so this case returns here.
        words->push_back(VMInstr_MakeBranch(opcode, static_cast<int32_t>(offset)));
        return in.Done();
    }
    case VMOP_BREAK:
        if (subOperation == VMBREAK_PUSHREF) {
            // The mnemonic names no type, so the operand size worked out at the top does not apply
            // and is set again here.
            firstType = VMTYPE_INT32;
            operandSize = VM_OPERAND_SIZE[firstType];
            int64_t value = 0;
            // The value stays 0 when a name was taken.
            ok = in.TakeName(true) || in.TakeInteger(INT32_MIN, UINT32_MAX, &value, "a reference word");
            operand = static_cast<uint32_t>(value);
        } else {
            firstType = VMTYPE_SPECIAL;
            operandSize = 0;
            // Only this operation may be given another number, which then replaces it in the short
            // field.
            if (subOperation == VMBREAK_BREAKPOINT) {
                ok = in.TakeShort(&subOperation, true);
            }
        }
        shortField = subOperation;
        break;
    default:
        ok = in.TakeShort(&shortField, true);
        break;
    }
    // Nothing has been added to words at this point, so a refused instruction leaves no partial
    // output.
    if (!ok || !in.Done()) {
        return false;
    }
    if (needsOperandRoom && operandSize == 0) {
        return in.Fail("its first type leaves no room for the operand");
    }
    // The instruction word must come first, because labels and references are recorded by its
    // index.
    words->push_back(VMInstr_Make(opcode, firstType, secondType, shortField));
    AppendOperand(words, operandSize, operand);
    return true;
}

// The reverse of TakeReference, with the modifiers in a fixed order. Bits that have no word in the
// text are lost here; Disassemble notices that when it compares.
std::string FormatReference(uint32_t reference, uint32_t shortField)
{
    std::string text;
    if ((reference & VMREF_SCOPE_IN_WORD) == 0) {
        text = "stack";
    } else {
        // Sign-extends the field, so 0xFFFF is looked up as -1.
        int32_t scope = static_cast<int16_t>(shortField);
        const char* name = NameOf(kScopeNames, scope);
        text = name != nullptr ? name : std::to_string(scope);
    }
    text += Cat({" ", std::to_string(reference & VMREF_ID_MASK)});
    if ((reference & VMREF_NO_INDEX) == 0) {
        text += " index";
    }
    if ((reference & VMREF_FOR_WRITE) != 0) {
        text += " write";
    }
    if ((reference & VMREF_INSTANCE_SCOPE) != 0) {
        text += " instance";
    }
    return text;
}

// The assembler text of one decoded instruction.
std::string FormatInstruction(const VMInstr& instr)
{
    uint8_t opcode = instr.opcode;
    if (opcode == VMOP_BREAK) {
        const char* name = VMBreak_Name(instr.shortField);
        if (instr.shortField == VMBREAK_PUSHREF) {
            return std::string(name) + " " + std::to_string(instr.operand[0]);
        }
        // Operations without a name are written as "break" and their number.
        if (instr.shortField == VMBREAK_BREAKPOINT || name == nullptr) {
            return instr.shortField == 0 ? "break" : Cat({"break ", std::to_string(instr.shortField)});
        }
        return name;
    }
    const char* baseName = VMOpcode_Name(opcode);
    // An empty text tells Disassemble to write raw words instead.
    if (baseName == nullptr) {
        return "";
    }
    std::string text = baseName;
    int suffixes = VMOpcode_SuffixCount(opcode);
    if (suffixes >= 1) {
        text += TypeSuffixText(instr.firstType);
    }
    if (suffixes == 2) {
        text += TypeSuffixText(instr.secondType);
    }
    uint32_t shortField = instr.shortField;
    // The operand words are read only as far as the decoder found them.
    uint64_t operand = instr.operandBytes >= 4 ? instr.operand[0] : 0;
    if (instr.operandBytes == 8) {
        operand |= static_cast<uint64_t>(instr.operand[1]) << 32;
    }
    // Leaves out a zero field unless always is set, which is for instructions whose operand the
    // assembler insists on.
    auto shortText = [&](bool always) {
        return (always || shortField != 0) ? Cat({" ", std::to_string(shortField)}) : std::string();
    };
    char number[64];
    switch (opcode) {
    case VMOP_POPV:
    case VMOP_PUSHV: {
        int32_t scope = instr.immediate;
        const char* name = NameOf(kScopeNames, scope);
        return text + " " + (name != nullptr ? name : std::to_string(scope));
    }
    case VMOP_SET: {
        const char* name = VMCompare_Name((shortField >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK);
        std::string kind = name != nullptr ? name : std::to_string((shortField >> VMI_COMPARE_SHIFT) & VMI_COMPARE_MASK);
        return text + " " + kind;
    }
    case VMOP_POP:
        if (instr.firstType == VMTYPE_SPECIAL) {
            // Undoes the packing of the two signed bytes: 0xFF05 gives 5 and -1.
            return text + " " + std::to_string(static_cast<int8_t>(shortField & 0xFF)) + " " +
                   std::to_string(static_cast<int8_t>(shortField >> 8));
        }
        return text + " " + FormatReference(static_cast<uint32_t>(operand), shortField);
    case VMOP_PUSH:
        switch (instr.firstType) {
        case VMTYPE_DOUBLE: {
            double value = 0;
            std::memcpy(&value, &operand, sizeof(value));
            // 17 significant digits are enough to read the same double back; a float needs 9.
            std::snprintf(number, sizeof(number), "%.17g", value);
            return text + " " + number;
        }
        case VMTYPE_FLOAT: {
            float value = 0;
            uint32_t bits = static_cast<uint32_t>(operand);
            std::memcpy(&value, &bits, sizeof(value));
            std::snprintf(number, sizeof(number), "%.9g", static_cast<double>(value));
            return text + " " + number;
        }
        case VMTYPE_INT64:
            return text + " " + std::to_string(static_cast<int64_t>(operand));
        case VMTYPE_INT32:
            return text + " " + std::to_string(static_cast<int32_t>(operand));
        case VMTYPE_BOOL:
        case VMTYPE_STRING:
        case VMTYPE_DEBUG_STRING:
            return text + " " + std::to_string(static_cast<uint32_t>(operand));
        case VMTYPE_VARIABLE:
            return text + " " + FormatReference(static_cast<uint32_t>(operand), shortField);
        case VMTYPE_SPECIAL:
            return text + " " + std::to_string(instr.immediate);
        default:
            return text + shortText(false);
        }
    case VMOP_PUSH_IMMEDIATE:
        return text + " " + std::to_string(instr.immediate);
    case VMOP_PUSH_LOCAL:
    case VMOP_PUSH_GLOBAL:
    case VMOP_PUSH_BUILTIN:
        return text + " " + FormatReference(static_cast<uint32_t>(operand), shortField);
    case VMOP_DUP:
        if ((shortField & VMI_DUP_SWAP) != 0) {
            return text + " swap " + std::to_string(shortField & VMI_DUP_SWAP_TOP_MASK) + " " +
                   std::to_string((shortField >> VMI_DUP_SWAP_BELOW_SHIFT) & VMI_DUP_SWAP_BELOW_MASK);
        }
        return text + shortText(true);
    case VMOP_CALLV:
        return text + shortText(true);
    case VMOP_CALL:
        // The function is written by number, so the text can be assembled without a lookup of its
        // name.
        return text + " " + std::to_string(static_cast<int32_t>(operand)) + shortText(true);
    case VMOP_B:
    case VMOP_BT:
    case VMOP_BF:
    case VMOP_PUSHENV:
    case VMOP_POPENV:
        // The plus sign marks the number as relative; ParseInteger accepts it.
        return text + (instr.branchOffset >= 0 ? " +" : " ") + std::to_string(instr.branchOffset);
    default:
        return text + shortText(false);
    }
}

}  // namespace

bool Assembler::Assemble(std::string_view text)
{
    // Starts afresh, so one object can be used for several texts; results of the previous one are
    // gone.
    m_words.clear();
    m_labels.clear();
    m_labelUses.clear();
    m_references.clear();
    m_error.clear();
    int lineNumber = 0;
    size_t start = 0;
    // The equals sign lets an empty text, or the rest after a final newline, count as one empty
    // line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        ++lineNumber;
        // Stops at the first bad line. The words of the lines before it stay in place, so the
        // result counts only after true.
        if (!AssembleLine(line, lineNumber)) {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    // Runs after all lines, when each label has its place.
    for (const LabelUse& use : m_labelUses) {
        int32_t target = LabelOffset(use.label);
        if (target < 0) {
            return Fail(use.line, Cat({"unknown label '", use.label, "'"}));
        }
        // Counted in words from the branch's own word, while LabelOffset gives bytes: a branch at
        // word 5 to a label at word 2 gets -3.
        int64_t offset = static_cast<int64_t>(target / 4) - static_cast<int64_t>(use.wordIndex);
        if (!VMInstr_BranchOffsetFits(offset)) {
            return Fail(use.line, Cat({"branch to '", use.label, "' is too far"}));
        }
        // The mask keeps the sign bits of a backward offset out of the opcode.
        m_words[use.wordIndex] |= static_cast<uint32_t>(offset) & VMI_BRANCH_OFFSET_MASK;
    }
    return true;
}

bool Assembler::AssembleLine(std::string_view line, int lineNumber)
{
    // find gives the largest possible value when there is no match, so the smaller result is the
    // earlier comment mark, or npos if there is none.
    size_t comment = std::min(line.find(';'), line.find("//"));
    if (comment != std::string_view::npos) {
        line = line.substr(0, comment);
    }
    std::vector<std::string_view> tokens = SplitTokens(line);
    size_t first = 0;
    // Several labels may stand before one instruction. A lone colon is not taken as a label and
    // ends up as an unknown mnemonic.
    while (first < tokens.size() && tokens[first].size() > 1 && tokens[first].back() == ':') {
        std::string_view name = tokens[first].substr(0, tokens[first].size() - 1);
        if (!IsLabelName(name)) {
            return Fail(lineNumber, Cat({"bad label '", name, "'"}));
        }
        if (LabelOffset(name) >= 0) {
            return Fail(lineNumber, Cat({"label '", name, "' given twice"}));
        }
        // A label marks the next word to be written, so one on the last line points just past the
        // code.
        m_labels.emplace_back(std::string(name), m_words.size());
        ++first;
    }
    if (first == tokens.size()) {
        return true;
    }
    std::string_view mnemonic = tokens[first];
    std::vector<std::string_view> operands(tokens.begin() + static_cast<std::ptrdiff_t>(first) + 1, tokens.end());
    if (mnemonic == ".word") {
        if (operands.empty()) {
            return Fail(lineNumber, ".word needs at least one value");
        }
        for (std::string_view operand : operands) {
            int64_t value = 0;
            // Both signed and unsigned 32-bit values are allowed: -1 and 0xFFFFFFFF give the same
            // word.
            if (!ParseInteger(operand, &value) || value < INT32_MIN || value > UINT32_MAX) {
                return Fail(lineNumber, Cat({"bad word '", operand, "'"}));
            }
            m_words.push_back(static_cast<uint32_t>(value));
        }
        return true;
    }
    uint8_t opcode = 0;
    uint32_t firstType = 0;
    uint32_t secondType = 0;
    uint32_t subOperation = 0;
    std::string error;
    if (!ParseMnemonic(mnemonic, &opcode, &firstType, &secondType, &subOperation, &error)) {
        return Fail(lineNumber, error);
    }
    LineParser parser(std::move(operands));
    std::string label;
    // Taken before encoding, which makes the list grow. Branches and references need the index of
    // the instruction word, not of its operand.
    size_t wordIndex = m_words.size();
    if (!EncodeInstruction(opcode, firstType, secondType, subOperation, parser, &m_words, &label)) {
        return Fail(lineNumber, Cat({mnemonic, ": ", parser.error}));
    }
    if (!label.empty()) {
        m_labelUses.push_back(LabelUse{wordIndex, label, lineNumber});
    }
    if (!parser.namedReference.empty()) {
        m_references.push_back(AsmReference{wordIndex, parser.namedReference, parser.namedFunction});
    }
    return true;
}

bool Assembler::Fail(int lineNumber, const std::string& message)
{
    m_error = Cat({"line ", std::to_string(lineNumber), ": ", message});
    return false;
}

// Gives the offset in bytes: word 3 is 12. A negative result means that the label is unknown.
int32_t Assembler::LabelOffset(std::string_view label) const
{
    for (const auto& [name, wordIndex] : m_labels) {
        if (name == label) {
            return static_cast<int32_t>(wordIndex * 4);
        }
    }
    return -1;
}

VMBuffer* Assembler::MakeBuffer(int32_t locals, int32_t argumentWord) const
{
    uint64_t bytes = m_words.size() * sizeof(uint32_t);
    // With no words the pointer stays null and the size 0; nothing is allocated.
    uint32_t* copy = nullptr;
    if (bytes > 0) {
        // The buffer gets its own copy, so it stays valid after the assembler is reused or gone.
        copy = static_cast<uint32_t*>(MEMORY_ALLOC(bytes));
        std::memcpy(copy, m_words.data(), bytes);
    }
    return new VMBuffer(copy, static_cast<int32_t>(bytes), locals, argumentWord, true);
}

CCode* Assembler::MakeCode(const char* name, int32_t locals, int32_t argumentWord) const
{
    // An index past every code table binds the block to nothing; it then gets these words.
    CCode* code = new CCode(CODE_INDEX_MASK, 0);
    code->name = name;
    code->buffer = MakeBuffer(locals, argumentWord);
    code->locals = locals;
    // The argument word holds two values: the count in its low bits and the flags above them. The
    // cast to unsigned on the next line but one keeps the sign from filling the flags.
    code->arguments = argumentWord & static_cast<int32_t>(CODE_ARGUMENT_COUNT_MASK);
    code->flags = static_cast<uint32_t>(argumentWord) >> CODE_ARGUMENT_FLAGS_SHIFT;
    return code;
}

std::string Assembler::Disassemble(const uint32_t* words, size_t count)
{
    std::string text;
    size_t i = 0;
    while (i < count) {
        VMInstr instr = VMInstr_Decode(words + i);
        size_t length = instr.lengthWords;
        std::string line;
        // An instruction whose operand would run past the end is not formatted; the words that are
        // left are written raw.
        if (i + length <= count) {
            line = FormatInstruction(instr);
            // Keep the line only when it assembles back to exactly these words.
            Assembler check;
            if (line.empty() || !check.Assemble(line) || check.Words().size() != length ||
                std::memcmp(check.Words().data(), words + i, length * sizeof(uint32_t)) != 0) {
                line.clear();
            }
        } else {
            length = count - i;
        }
        if (line.empty()) {
            // Writes all words of the instruction, operand included, so that decoding goes on at
            // the next instruction.
            for (size_t k = 0; k < length; ++k) {
                char word[32];
                std::snprintf(word, sizeof(word), ".word 0x%08X\n", words[i + k]);
                text += word;
            }
        } else {
            text += line + "\n";
        }
        i += length;
    }
    return text;
}

// A mistake in the text is recorded as a test failure without ending the test, and the words
// assembled up to that point are returned.
std::vector<uint32_t> Asm_Words(std::string_view text)
{
    Assembler assembler;
    if (!assembler.Assemble(text)) {
        ADD_FAILURE() << "assembler: " << assembler.Error();
    }
    return assembler.Words();
}

DataFileCode Asm_DataFileCode(const char* name, std::string_view text, uint16_t locals, uint16_t argumentWord)
{
    Assembler assembler;
    EXPECT_TRUE(assembler.Assemble(text)) << assembler.Error();
    DataFileCode code;
    code.name = name;
    code.words = assembler.Words();
    code.locals = locals;
    code.argumentWord = argumentWord;
    // Passes the @names on with the index of their instruction word; the ids in the words are
    // still 0 until the data file is written.
    for (const AsmReference& reference : assembler.References()) {
        code.refs.push_back(DataFileRef{reference.wordIndex, reference.name, reference.function});
    }
    return code;
}
