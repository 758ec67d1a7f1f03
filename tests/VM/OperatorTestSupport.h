// Test rows for the operator instructions: operands of every stack type, expected results and a fixture that runs them.
//
// A row names its operands (pushed left first, so the right-hand operand ends on top), the
// instruction and what it must give. The fixture assembles the row into a program that pushes the
// operands, runs the instruction and returns its slot (ret with the slot's type turns a typed slot
// into a value of that type), runs it through both loops and checks the result's kind, value and
// slot width, the raised error texts and that every string reference the row handed out came back.
#pragma once

#include "VM/VMTestSupport.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// How an operand reaches the stack.
enum class Form : uint8_t { Double, Float, Int32, Int64, Bool, String, Value, Shared };

struct Operand {
    Form form;
    uint32_t kind;  // Value: the kind of the value made for the row
    double real;
    int64_t integer;  // Shared: the index of the fixture's shared value
    const char* text;
};

// Typed slots.
Operand Dbl(double x);
Operand Flt(float x);
Operand I32(int32_t x);
Operand I64(int64_t x);
Operand Bool(int32_t x);
Operand Str(const char* text);
// Variables (type v) holding a value of the kind.
Operand VNum(double x);
Operand VI32(int32_t x);
Operand VI64(int64_t x);
Operand VBool(bool x);
Operand VStr(const char* text);
Operand VUndefined();
Operand VNull();
Operand VUnset();
Operand VRef(int32_t index);
Operand VVec3();  // a kind no operator takes
// The fixture's shared values: arrays A and B, structs A and B, pointers 0x1000 and 0x2000.
enum SharedValue : int32_t { ARRAY_A, ARRAY_B, STRUCT_A, STRUCT_B, POINTER_LOW, POINTER_HIGH };
Operand Shared(SharedValue which);

// What a row must give: a result of a kind and value in a slot of a width, or faults only.
struct Expected {
    bool hasResult = true;
    uint32_t kind = KIND_NUMBER;
    double real = 0;
    int64_t integer = 0;
    std::string text;
    char slotType = 'd';     // the declared type of the result slot, when no variable forces 'v'
    int32_t slotBytes = -1;  // -1: the slot type's own size
    std::vector<std::string> errors;

    Expected Bytes(int32_t bytes) const;
    Expected Slot(char type) const;
    Expected OfKind(uint32_t valueKind) const;
    Expected Raising(std::initializer_list<const char*> texts) const;
};

Expected Real(double x);
Expected Int32(int32_t x);
Expected Int64(int64_t x);
Expected BoolResult(bool x);
Expected Text(const char* text);
// Faults end the frame: the texts are raised and nothing is returned.
Expected Fault(std::initializer_list<const char*> texts);

// The stack type suffix of an operand ("d", "v", ...).
const char* Suffix(const Operand& operand);
bool IsVariable(const Operand& operand);

class OperatorTest : public InterpreterTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Assembler text that pushes the operand (strings and values are entered in the test tables).
    std::string Push(const Operand& operand);

    // Runs the program body (which must leave the result slot on top, of declared type retType)
    // through both loops and checks it against the expectation; what names the row in messages.
    void Check(const std::string& what, const std::string& body, char retType, const Expected& expected);

    // Two-operand instruction rows: "op" with the right-hand operand's suffix first, an optional
    // short-field argument ("0x8000", "lt"). The result slot is a value when an operand is a
    // variable, else of the expectation's slot type, unless retType names it.
    void CheckBinary(const char* op, const char* argument, const Operand& left, const Operand& right,
                     const Expected& expected, char retType = 0);

    // Releases the strings and values the row entered in the test tables.
    void ForgetRow();

private:
    void ExpectReferencesBack(const std::string& what);

    size_t m_sharedCount = 0;
};
