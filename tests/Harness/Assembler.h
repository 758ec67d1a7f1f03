// Assembler: byte code for tests, written as text with one instruction per line.
//
// Syntax
//   ; comment (also //)            everything after it on the line is ignored
//   name:                           a label: the byte offset of the next instruction (or of the end)
//   MNEMONIC OPERAND...             operands are separated by blanks or commas
//   .word 0x12345678 ...            raw words, for operands and malformed code
//
// A mnemonic is an instruction's name followed by its type suffixes, as the instruction format
// writes them: "add.d.i" (first type d: the right-hand operand on top; second type i), "conv.i.d"
// (from i to d), "ret.v", "b". Opcodes with bit 7 set take one suffix, those with bits 7 and 5 clear
// take two, branches and break take none. Suffixes: d f i l b v s ds ~ u e, or a type number 0-15
// (types 10 to 14 have no letter).
//
// Instructions and their operands
//   push.d 1.5    push.f 0.25   push.i 70000   push.l -5   push.b 1     constant in an operand word
//   push.s 3      push.ds 0                                              string-table index
//   push.e -7                                                            signed short field, no operand
//   push.v REF                                                           variable (see REF below)
//   push.i.i 5                      the 16-bit immediate form (opcode 0x84); its type is the suffix
//   push.l.v REF  push.g.v REF  push.b.v REF                             local, global, built-in
//   pop.v.i REF                     store the top value (second type) into a variable
//   pop.e.v K MOVE                  swap form: K = low byte, MOVE = bits 8-15 (both signed)
//   pushv.v SCOPE   popv.v.v SCOPE  scope in the short field, no operand
//   set.d.i lt                      comparison: lt le eq ne ge gt (or its number)
//   dup.v 1                         the count field (entries - 1)
//   dup.i swap 4 2                  swap form: 4 units go below the 2 units moved to the top
//   call.i FUNCTION ARGC            operand = function id, or a registered name (Function_Find), or
//                                   @name: a named use the data-file writer chains (the loader binds it)
//   call.v ARGC                     the call of a value on the stack (opcode 0x99)
//   b LABEL  bt LABEL  bf LABEL  pushenv LABEL  popenv LABEL   also a signed word offset: b -1
//   break [SUBOP]                   sub-operation number, 0 when absent (the breakpoint)
//   pushref WORD                    break sub-operations by name; pushref has an operand word
//                                   (WORD may be @name: a function pushed as a value)
//   isnullish restorearef savearef setstatic isstaticok setowner pushac popaf pushaf chkindex
//   Other instructions take an optional number: their short field ("shr.i.i 0x8000", "ret.v").
//
// REF, a variable reference: SCOPE ID [index] [write] [instance]
//   SCOPE: a number, or self other all none global builtin local localself target container
//          argscope unset args static, or "stack" (the scope is popped from the stack)
//   ID: the variable id (built-in index below 10000, user ids from 100000), or @name: a named use the
//       data-file writer chains into VARI (the loader writes the id)
//   index: an array index is popped (bit 31 clear); write: bit 28 (push: for writing, and without
//   index: pop an index and grow the array); instance: bit 30 (the scope + 100000 is an instance id)
//
// Example
//   push.i.i 0
//   pop.v.i local 100001
// loop:
//   push.l.v local 100001
//   push.i.i 10
//   set.i.i lt
//   bf end
//   ...
//   b loop
// end:
//   exit.i
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCode;
class VMBuffer;

// A named use in the assembled words: the instruction word whose operand the loader fills.
struct AsmReference {
    size_t wordIndex;
    std::string name;
    bool function;
};

class Assembler {
public:
    // Assembles the text; false with Error() naming the line of the first mistake.
    bool Assemble(std::string_view text);

    const std::vector<uint32_t>& Words() const { return m_words; }
    const std::string& Error() const { return m_error; }
    const std::vector<AsmReference>& References() const { return m_references; }

    // Byte offset of a label, or -1.
    int32_t LabelOffset(std::string_view label) const;

    // A buffer owning a memory-manager copy of the words.
    VMBuffer* MakeBuffer(int32_t locals = 0, int32_t argumentWord = 0) const;

    // A byte-code block (bound to no code entry) running a copy of the words.
    CCode* MakeCode(const char* name = "test_code", int32_t locals = 0, int32_t argumentWord = 0) const;

    // The words as assembler text, one instruction per line; branches as word offsets. Anything the
    // assembler could not give back exactly is written with .word.
    static std::string Disassemble(const uint32_t* words, size_t count);

private:
    struct LabelUse {
        size_t wordIndex;
        std::string label;
        int line;
    };

    bool AssembleLine(std::string_view line, int lineNumber);
    bool Fail(int lineNumber, const std::string& message);

    std::vector<uint32_t> m_words;
    std::vector<std::pair<std::string, size_t>> m_labels;
    std::vector<LabelUse> m_labelUses;
    std::vector<AsmReference> m_references;
    std::string m_error;
};

// Assembles the text, failing the running test on a mistake.
std::vector<uint32_t> Asm_Words(std::string_view text);

struct DataFileCode;
// A code entry for the data-file writer: the words and the named uses of the assembled text.
DataFileCode Asm_DataFileCode(const char* name, std::string_view text, uint16_t locals = 0, uint16_t argumentWord = 0);
