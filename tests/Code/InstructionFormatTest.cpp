// Tests of the instruction format: decoding, written names, the handler table and the test assembler.
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/VM/VMHandlerTable.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/Value/RValue.h"
#include "Harness/Assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The listed opcodes: name, handler slot, and whether an operand word may follow.
struct OpcodeRow {
    // Top byte of the instruction word. Its bit 0x40 is bit 30 of the word, set in exactly the
    // rows whose operandFlag is true.
    uint8_t opcode;
    const char* name;
    // The low five bits of the opcode, so 0x05 and 0x45 share slot 5.
    uint8_t handler;
    // True means an operand may follow; the first type then decides whether one does and how long
    // it is.
    bool operandFlag;
    // How many type suffixes follow the written name. It is 0 for branches and break, and the
    // round-trip test varies only the types that are written.
    int suffixes;
};

// Two rows are written "call": one operand gives 0x99, and a function id followed by a count gives
// 0xD9.
const OpcodeRow kOpcodes[] = {
    {0x05, "popv", 5, false, 2},     {0x07, "conv", 7, false, 2},     {0x08, "mul", 8, false, 2},
    {0x09, "div", 9, false, 2},      {0x0A, "rem", 10, false, 2},     {0x0B, "mod", 11, false, 2},
    {0x0C, "add", 12, false, 2},     {0x0D, "sub", 13, false, 2},     {0x0E, "and", 14, false, 2},
    {0x0F, "or", 15, false, 2},      {0x10, "xor", 16, false, 2},     {0x11, "neg", 17, false, 2},
    {0x12, "not", 18, false, 2},     {0x13, "shl", 19, false, 2},     {0x14, "shr", 20, false, 2},
    {0x15, "set", 21, false, 2},     {0x45, "pop", 5, true, 2},       {0x80, "pushv", 0, false, 1},
    {0x84, "push.i", 4, false, 1},   {0x86, "dup", 6, false, 1},      {0x99, "call", 25, false, 1},
    {0x9C, "ret", 28, false, 1},     {0x9D, "exit", 29, false, 1},    {0x9E, "popz", 30, false, 1},
    {0xB6, "b", 22, false, 0},       {0xB7, "bt", 23, false, 0},      {0xB8, "bf", 24, false, 0},
    {0xBA, "pushenv", 26, false, 0}, {0xBB, "popenv", 27, false, 0},  {0xC0, "push", 0, true, 1},
    {0xC1, "push.l", 1, true, 1},    {0xC2, "push.g", 2, true, 1},    {0xC3, "push.b", 3, true, 1},
    {0xD9, "call", 25, true, 1},     {0xFF, "break", 31, true, 0},
};

// Operand bytes of each first type when bit 30 is set.
const uint32_t kOperandBytes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

bool IsBranch(uint8_t opcode)
{
    // Spelled out here so that VMOpcode_IsBranch is checked against a separate list.
    return opcode == 0xB6 || opcode == 0xB7 || opcode == 0xB8 || opcode == 0xBA || opcode == 0xBB;
}

TEST(InstructionFormatTest, EveryListedOpcodeDecodesWithEveryType)
{
    uint32_t operandWords[2] = {0x11111111, 0x22222222};
    for (const OpcodeRow& row : kOpcodes) {
        EXPECT_STREQ(VMOpcode_Name(row.opcode), row.name);
        EXPECT_EQ(VMOpcode_SuffixCount(row.opcode), row.suffixes) << row.name;
        EXPECT_EQ(VMOpcode_IsBranch(row.opcode), IsBranch(row.opcode)) << row.name;
        if (IsBranch(row.opcode)) {
            // A branch keeps its offset in the low 23 bits, which cover the type fields, so
            // varying the types would only change the offset.
            continue;
        }
        for (uint32_t first = 0; first < 16; ++first) {
            for (uint32_t second = 0; second < 16; ++second) {
                // 0xFEDC has its top bit set, which tells the two readings of the short field
                // apart: 65244 unsigned in shortField, -292 signed in immediate. The two words
                // after it leave room for the longest operand, 8 bytes.
                uint32_t code[3] = {VMInstr_Make(row.opcode, first, second, 0xFEDC), operandWords[0], operandWords[1]};
                VMInstr instr = VMInstr_Decode(code);
                SCOPED_TRACE(std::string(row.name) + " types " + std::to_string(first) + "," + std::to_string(second));
                EXPECT_EQ(instr.opcode, row.opcode);
                EXPECT_EQ(instr.handler, row.handler);
                EXPECT_EQ(instr.firstType, first);
                EXPECT_EQ(instr.secondType, second);
                EXPECT_EQ(instr.shortField, 0xFEDC);
                EXPECT_EQ(instr.immediate, static_cast<int16_t>(0xFEDC));
                // Both conditions are needed: the flag in the opcode and a first type that has a
                // size. A push of type 0 carries 8 bytes and is 3 words long; pushv of the same
                // type carries none and is 1 word long.
                uint32_t bytes = row.operandFlag ? kOperandBytes[first] : 0;
                EXPECT_EQ(instr.operandBytes, bytes);
                EXPECT_EQ(instr.lengthWords, 1 + bytes / 4);
                EXPECT_EQ(VMInstr_Length(code[0]), 4 + bytes);
                // The pointer is set even when no operand follows, and then it points at the next
                // instruction. A reader has to look at operandBytes first.
                EXPECT_EQ(instr.operand, code + 1);
            }
        }
    }
}

TEST(InstructionFormatTest, OperandlessTypesLeaveTheNextWordDirectlyAfter)
{
    // push with bit 30 set but first type 8: the next word is an instruction, not an operand.
    for (uint32_t type = 8; type < 16; ++type) {
        // If the length went by bit 30 alone, decoding would step over the second word and lose an
        // instruction.
        uint32_t code[2] = {VMInstr_Make(VMOP_PUSH, type, 0, 0), VMInstr_Make(VMOP_PUSH_IMMEDIATE, VMTYPE_INT32, 0, 1)};
        VMInstr first = VMInstr_Decode(code);
        EXPECT_EQ(first.lengthWords, 1u) << type;
        EXPECT_EQ(VMInstr_Decode(code + first.lengthWords).opcode, VMOP_PUSH_IMMEDIATE);
    }
}

TEST(InstructionFormatTest, BranchOffsetsAreSignedWordsFromTheBranchItself)
{
    struct Case {
        int32_t offset;
        uint32_t word;
    };
    // The offset is a 23-bit two's complement number, so bit 22 is its sign: -1 fills the field as
    // 7FFFFF, the lowest value, -4194304, is 400000, and the highest, 4194303, is 3FFFFF. Bit 23
    // stays clear even for negative offsets.
    const Case cases[] = {
        {0, 0xB6000000},
        {-1, 0xB67FFFFF},
        {3, 0xB6000003},
        {-(1 << 22), 0xB6400000},
        {(1 << 22) - 1, 0xB63FFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VMInstr_MakeBranch(VMOP_B, c.offset), c.word) << c.offset;
        uint32_t code[1] = {c.word};
        VMInstr instr = VMInstr_Decode(code);
        EXPECT_EQ(instr.branchOffset, c.offset);
        EXPECT_EQ(instr.handler, VMH_BRANCH);
        EXPECT_EQ(instr.lengthWords, 1u);
    }
    EXPECT_TRUE(VMInstr_BranchOffsetFits(-(1 << 22)));
    // One step beyond either end must be refused, since it would not survive the 23-bit field:
    // 4194304 would read back as -4194304.
    EXPECT_FALSE(VMInstr_BranchOffsetFits(1 << 22));
    EXPECT_FALSE(VMInstr_BranchOffsetFits(-(1 << 22) - 1));
}

TEST(InstructionFormatTest, WrittenNames)
{
    struct Case {
        uint32_t word;
        const char* name;
    };
    // A value held in the word itself belongs to the name, signed for push.i.i (FFFD gives -3) but
    // unsigned for an unnamed break (FFF4 gives 65524). Operands in following words are not
    // written. An unlisted opcode is written in hex but still gets two, one or no suffixes, as the
    // last three rows show.
    const Case cases[] = {
        {0x0C200000, "add.d.i"},
        {0x07020000 | (0 << 20), "conv.i.d"},
        {0xC1050000, "push.l.v"},
        {0x84020005, "push.i.i 5"},
        {0x8402FFFD, "push.i.i -3"},
        {0x84028000, "push.i.i -32768"},
        {0xC0060000, "push.s"},
        {0x99050002, "call.v"},
        {0xD9020002, "call.i"},
        {0x9C0F0000, "ret.e"},
        {0x9E070000, "popz.ds"},
        {0xB6000004, "b"},
        {0xBB7FFFFF, "popenv"},
        {0xFF0F0000, "break"},
        {0xFF0FFFFF, "chkindex"},
        {0xFF02FFF5, "pushref"},
        {0xFF0F1234, "break 4660"},
        {0xFF0F0001, "break 1"},
        {0xFF0FFFF4, "break 65524"},
        {0x0CA20000, "add.i"},  // second type 10 has no suffix
        {0x01000000, "0x01.d.d"},
        {0xC5080000, "0xC5.~"},
        {0xE1080000, "0xE1"},
    };
    for (const Case& c : cases) {
        // Some of these words, such as push.l.v, announce an operand, so a second word is supplied
        // for it.
        uint32_t code[2] = {c.word, 0};
        char name[32];
        VMInstr_WriteName(VMInstr_Decode(code), name, sizeof(name));
        EXPECT_STREQ(name, c.name) << std::hex << c.word;
    }
}

TEST(InstructionFormatTest, BreakSubOperationNames)
{
    const char* const names[] = {"pushref", "isnullish", "restorearef", "savearef", "setstatic", "isstaticok",
                                 "setowner", "pushac", "popaf", "pushaf", "chkindex"};
    // The named sub-operations fill the top of the 16-bit range without a gap, from 65525 (FFF5,
    // pushref) to 65535 (FFFF, chkindex), so the order of the list matters.
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_STREQ(VMBreak_Name(65525 + i), names[i]);
    }
    EXPECT_STREQ(VMBreak_Name(0), "break");
    // Null means there is no name; VMInstr_WriteName then writes the number, as in "break 1"
    // above.
    EXPECT_EQ(VMBreak_Name(1), nullptr);
    EXPECT_EQ(VMBreak_Name(65524), nullptr);
}

TEST(InstructionFormatTest, StackSlotSizes)
{
    // A value can take more room on the stack than in the code. A variable is a 4-byte reference
    // in the code but a 16-byte slot on the stack, and both string types go from 4 bytes to 8.
    const uint32_t expected[16] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t type = 0; type < 16; ++type) {
        EXPECT_EQ(VM_SLOT_SIZE[type], expected[type]) << type;
        EXPECT_EQ(VM_OPERAND_SIZE[type], kOperandBytes[type]) << type;
    }
    // Ties the table to the struct: if RValue changes size, the slot size has to change with it.
    EXPECT_EQ(VM_SLOT_SIZE[VMTYPE_VARIABLE], sizeof(RValue));
}

uint8_t* MarkerHandler(uint32_t, uint8_t* stackPointer, const uint32_t*, VMFrame*)
{
    // The test compares this handler by address and does not run it.
    return stackPointer + 1;
}

TEST(InstructionFormatTest, HandlerTableIsIndexedByTheLowFiveOpcodeBits)
{
    for (uint32_t slot : {0u, 5u, 25u, 30u, 31u}) {
        VM_RegisterHandler(slot, MarkerHandler);
    }
    VM_RegisterHandler(32, MarkerHandler);  // ignored
    // The two words of a pair differ only in bit 30, the operand flag, and so must reach the same
    // slot: 5, 0 and 25.
    const uint32_t sameSlots[][2] = {{0x05000000, 0x45000000}, {0x80000000, 0xC0000000}, {0x99000000, 0xD9000000}};
    for (const auto& pair : sameSlots) {
        EXPECT_EQ(VM_GetHandlerForWord(pair[0]), &MarkerHandler);
        EXPECT_EQ(VM_GetHandlerForWord(pair[1]), &MarkerHandler);
    }
    EXPECT_EQ(VM_GetHandlerForWord(0x9E000000), VM_GetHandler(VMH_POP_NULL));
    EXPECT_EQ(VM_GetHandlerForWord(0xFF000000), VM_GetHandler(VMH_BREAK));
    EXPECT_EQ(VM_GetHandler(32), nullptr);
    // Expects that no handler is registered for add, so a test that fills this process-wide table
    // has to empty it again, as the loop below does.
    EXPECT_EQ(VM_GetHandler(VMH_ADD), nullptr);
    for (uint32_t slot = 0; slot < VM_HANDLER_COUNT; ++slot) {
        VM_RegisterHandler(slot, nullptr);
    }
}

// The assembler text of each opcode with one set of types, the exact words it must give.
struct EncodingCase {
    const char* text;
    std::vector<uint32_t> words;
};

TEST(AssemblerTest, EncodesEachFormExactly)
{
    // Eight-byte constants are stored low word first: 1.5 is 3FF80000 00000000, so the zero word
    // precedes 3FF80000. A variable reference puts its scope in the short field (self is FFFF) and
    // the id in the operand, where 100001 is 186A1; the modifiers change only the operand's top
    // bits. The comparison of set sits in the high byte of the short field. push.i.i packs its
    // number into the word, while push.i spends an operand word on it.
    const EncodingCase cases[] = {
        {"push.i.i 5", {0x84020005}},
        {"push.i.i -1", {0x8402FFFF}},
        {"push.i 70000", {0xC0020000, 70000}},
        {"push.d 1.5", {0xC0000000, 0x00000000, 0x3FF80000}},
        {"push.f 0.5", {0xC0010000, 0x3F000000}},
        {"push.l -2", {0xC0030000, 0xFFFFFFFE, 0xFFFFFFFF}},
        {"push.b 1", {0xC0040000, 1}},
        {"push.s 3", {0xC0060000, 3}},
        {"push.ds 2", {0xC0070000, 2}},
        {"push.e -7", {0xC00FFFF9}},
        {"push.v self 100001", {0xC005FFFF, 0xA00186A1}},
        {"push.v stack 7 index", {0xC0050000, 0x00000007}},
        {"push.v -9 100002 write instance", {0xC005FFF7, 0xF00186A2}},
        {"push.l.v local 100003", {0xC105FFF9, 0xA00186A3}},
        {"push.g.v global 100004", {0xC205FFFB, 0xA00186A4}},
        {"push.b.v builtin 12", {0xC305FFFA, 0xA000000C}},
        {"pushv.v container", {0x8005FFF6}},
        {"popv.v.v container", {0x0555FFF6}},
        {"pop.v.i self 100001", {0x4525FFFF, 0xA00186A1}},
        {"pop.v.~ local 100001", {0x4585FFF9, 0xA00186A1}},
        {"pop.e.v 4 -1", {0x455FFF04}},
        {"add.d.i", {0x0C200000}},
        {"conv.i.d", {0x07020000}},
        {"set.d.d lt", {0x15000100}},
        {"set.i.v gt", {0x15520600}},
        {"shr.i.i 0x8000", {0x14228000}},
        {"dup.v 1", {0x86050001}},
        {"dup.i swap 4 2", {0x86029004}},
        {"call.i 12 2", {0xD9020002, 12}},
        {"call.v 2", {0x99050002}},
        {"ret.e", {0x9C0F0000}},
        {"exit.i", {0x9D020000}},
        {"popz.v", {0x9E050000}},
        {"b -1", {0xB67FFFFF}},
        {"bt +2", {0xB7000002}},
        {"pushenv 3", {0xBA000003}},
        {"break", {VMI_BREAK_REQUEST_WORD}},
        {"break 1234", {0xFF0F04D2}},
        {"pushref 0x05000003", {0xFF02FFF5, 0x05000003}},
        {"chkindex", {0xFF0FFFFF}},
        {"isstaticok", {0xFF0FFFFA}},
        {".word 0x12345678 -1", {0x12345678, 0xFFFFFFFF}},
    };
    for (const EncodingCase& c : cases) {
        Assembler assembler;
        ASSERT_TRUE(assembler.Assemble(c.text)) << c.text << ": " << assembler.Error();
        EXPECT_EQ(assembler.Words(), c.words) << c.text;
    }
}

// A valid operand list for an opcode, given its first type.
std::string SampleOperands(uint8_t opcode, uint32_t firstType)
{
    // The round trip compares whole lines of text, so each sample must be spelled just as the
    // disassembler writes it, leading space included.
    switch (opcode) {
    case VMOP_POPV:
    case VMOP_PUSHV:
        return " container";
    case VMOP_SET:
        return " ge";
    case VMOP_POP:
        // With first type e, pop takes two small numbers packed into its short field instead of a
        // variable reference, so it needs no operand word.
        return firstType == VMTYPE_SPECIAL ? " 4 -2" : " self 100001 index";
    case VMOP_PUSH:
        switch (firstType) {
        case VMTYPE_DOUBLE:
            // This and 0.25 are exact in binary, so no rounding can change the text that comes
            // back.
            return " 2.5";
        case VMTYPE_FLOAT:
            return " 0.25";
        case VMTYPE_INT32:
            // Too large for 16 bits, so it survives only if the whole operand word is used.
            return " -70000";
        case VMTYPE_INT64:
            // Too large for 32 bits, so both operand words have to be right.
            return " -5000000000";
        case VMTYPE_BOOL:
            return " 1";
        case VMTYPE_STRING:
            return " 3";
        case VMTYPE_DEBUG_STRING:
            return " 2";
        case VMTYPE_VARIABLE:
            return " global 100002 write";
        case VMTYPE_SPECIAL:
            return " -7";
        default:
            return "";
        }
    case VMOP_PUSH_IMMEDIATE:
        return " -300";
    case VMOP_PUSH_LOCAL:
    case VMOP_PUSH_GLOBAL:
    case VMOP_PUSH_BUILTIN:
        return " local 100003";
    case VMOP_DUP:
        return " 1";
    case VMOP_CALLV:
        return " 2";
    case VMOP_CALL:
        return " 12 3";
    default:
        // A numeric offset spares the branches a label, which disassembly could not give back by
        // name.
        return IsBranch(opcode) ? " -1" : "";
    }
}

// Forms whose operand is a variable reference or a function id, which types 8 to 15 have no room for.
bool NeedsOperandWord(uint8_t opcode, uint32_t firstType)
{
    // Plain push is not in this list: with a type that has no size it is still valid and simply
    // goes without an operand.
    return opcode == VMOP_PUSH_LOCAL || opcode == VMOP_PUSH_GLOBAL || opcode == VMOP_PUSH_BUILTIN ||
           opcode == VMOP_CALL || (opcode == VMOP_POP && firstType != VMTYPE_SPECIAL);
}

std::string SuffixText(uint32_t type)
{
    // Types 10 to 14 have no letter and are written as numbers, for example ".10".
    // VMInstr_WriteName leaves such a suffix out, but text that is to be assembled again must keep
    // the type.
    const char* const letters[16] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u", nullptr, nullptr, nullptr, nullptr, nullptr, "e"};
    return std::string(".") + (letters[type] != nullptr ? std::string(letters[type]) : std::to_string(type));
}

TEST(AssemblerTest, EveryOpcodeAndTypeCombinationRoundTrips)
{
    int checked = 0;
    for (const OpcodeRow& row : kOpcodes) {
        if (row.opcode == VMOP_BREAK) {
            continue;  // break forms carry fixed types; they are covered by the encoding table
        }
        // A type that is not written cannot be chosen in the text, so it gets a single pass.
        int firstTypes = row.suffixes >= 1 ? 16 : 1;
        int secondTypes = row.suffixes == 2 ? 16 : 1;
        for (int first = 0; first < firstTypes; ++first) {
            for (int second = 0; second < secondTypes; ++second) {
                std::string text = row.name;
                if (row.suffixes >= 1) {
                    text += SuffixText(static_cast<uint32_t>(first));
                }
                if (row.suffixes == 2) {
                    text += SuffixText(static_cast<uint32_t>(second));
                }
                text += SampleOperands(row.opcode, static_cast<uint32_t>(first));
                SCOPED_TRACE(text);
                Assembler assembler;
                // Counted before the refused forms branch off, so the total at the end covers them
                // too and shows that no combination was skipped.
                ++checked;
                // These types leave no place for the variable or function id, so the assembler
                // must refuse the line instead of dropping the id.
                if (NeedsOperandWord(row.opcode, static_cast<uint32_t>(first)) && kOperandBytes[first] == 0) {
                    EXPECT_FALSE(assembler.Assemble(text));
                    EXPECT_NE(assembler.Error().find("no room for the operand"), std::string::npos);
                    continue;
                }
                ASSERT_TRUE(assembler.Assemble(text)) << assembler.Error();
                const std::vector<uint32_t>& words = assembler.Words();
                VMInstr instr = VMInstr_Decode(words.data());
                EXPECT_EQ(instr.opcode, row.opcode);
                EXPECT_EQ(instr.handler, row.handler);
                // For a branch the type bits belong to the offset, so types are compared only
                // where the text names them.
                if (row.suffixes >= 1) {
                    EXPECT_EQ(instr.firstType, first);
                }
                if (row.suffixes == 2) {
                    EXPECT_EQ(instr.secondType, second);
                }
                EXPECT_EQ(instr.lengthWords, words.size());
                // Disassembly ends each instruction with a newline, which the source text lacks.
                EXPECT_EQ(Assembler::Disassemble(words.data(), words.size()), text + "\n");
            }
        }
    }
    // 17 two-suffix opcodes x 256 type pairs, 12 one-suffix opcodes x 16 types, 5 branches.
    EXPECT_EQ(checked, 17 * 256 + 12 * 16 + 5);
}

TEST(AssemblerTest, LabelsResolveForwardAndBackward)
{
    Assembler assembler;
    ASSERT_TRUE(assembler.Assemble(R"(
        start:  push.i.i 0          ; word 0
        loop:   b end               ; word 1, to word 5
                bt loop             ; word 2, to word 1
                push.i 9            ; words 3 and 4: the constant takes an operand word
        end:    exit.i              ; word 5
        after:
    )")) << assembler.Error();
    const std::vector<uint32_t>& words = assembler.Words();
    // Five instructions give six words. The extra word of push.i lies between the branches and
    // "end", so a forward label depends on the lengths of the instructions before it.
    ASSERT_EQ(words.size(), 6u);
    // Branches count words from their own position, 5 - 1 = 4, while LabelOffset counts bytes from
    // the start, 5 * 4 = 20. "after" has no instruction behind it and gives the end of the code,
    // 24.
    EXPECT_EQ(words[1], VMInstr_MakeBranch(VMOP_B, 4));
    EXPECT_EQ(words[2], VMInstr_MakeBranch(VMOP_BT, -1));
    EXPECT_EQ(assembler.LabelOffset("start"), 0);
    EXPECT_EQ(assembler.LabelOffset("end"), 20);
    EXPECT_EQ(assembler.LabelOffset("after"), 24);
    EXPECT_EQ(assembler.LabelOffset("missing"), -1);
}

TEST(AssemblerTest, CallsResolveRegisteredNames)
{
    // This test has no fixture to empty the registry, and the id expected below depends on is_real
    // being the second record.
    Function_FreeAll();
    Function_Add("first_builtin", nullptr, 0);
    Function_Add("is_real", nullptr, 1);
    Assembler assembler;
    ASSERT_TRUE(assembler.Assemble("call.i is_real 1")) << assembler.Error();
    // The low half of the first word is the argument count, and the second word is the function
    // id, here the index 1 of is_real. The null function pointers do no harm because the name is
    // only looked up.
    EXPECT_EQ(assembler.Words(), (std::vector<uint32_t>{0xD9020001, 1}));
    EXPECT_FALSE(assembler.Assemble("call.i not_registered 0"));
    Function_FreeAll();
}

TEST(AssemblerTest, MistakesNameTheirLine)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // Lines count from 1, and operand mistakes also quote the instruction. 40000 is above 32767
    // and must be refused, since in 16 bits it would turn into -25536.
    const Case cases[] = {
        {"frobnicate", "line 1: unknown instruction 'frobnicate'"},
        {"exit.i\nadd.d", "line 2: 'add' takes 2 type suffixes"},
        {"add.d.q", "line 1: unknown type suffix 'q'"},
        {"b nowhere", "line 1: unknown label 'nowhere'"},
        {"x:\nx:", "line 2: label 'x' given twice"},
        {"push.i.i 40000", "line 1: push.i.i: a 16-bit immediate out of range: 40000"},
        {"push.v self", "line 1: push.v: expected a variable id, found ''"},
        {"push.v self 5 sideways", "line 1: push.v: unknown reference modifier 'sideways'"},
        {"set.d.d xx", "line 1: set.d.d: expected a comparison, found 'xx'"},
        {"exit.i 1 2", "line 1: exit.i: unexpected operand '2'"},
        {"push.ds.v 1", "line 1: unknown instruction 'push.ds.v'"},
    };
    for (const Case& c : cases) {
        Assembler assembler;
        EXPECT_FALSE(assembler.Assemble(c.text)) << c.text;
        EXPECT_EQ(assembler.Error(), c.error) << c.text;
    }
}

TEST(AssemblerTest, DisassemblyWritesWhatItCannotExpressAsWords)
{
    // Raw words keep the listing exact. FF050000 has the short field of a plain break but first
    // type 5, so writing it as "break" would assemble to FF0F0000 instead. The final push.i
    // announces a 4-byte operand that lies beyond the given count of 4 words.
    const uint32_t words[] = {0x01000000, 0xFF0F0000, 0xFF050000, 0xC0020000};
    // An unlisted opcode, the break word, a break with unusual types, and a push cut short.
    EXPECT_EQ(Assembler::Disassemble(words, 4), ".word 0x01000000\nbreak\n.word 0xFF050000\n.word 0xC0020000\n");
}

}  // namespace
