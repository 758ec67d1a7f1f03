// CCode: a code block (event, script, creation code), the list of code blocks, and running a block.
#pragma once

#include "Files/Code/Value/RValue.h"

#include <cstdint>

class CInstance;
class KVObjectBase;
class VMBuffer;
struct KVCScriptEntry;

// Kinds of code block: executable code (the creation flag + 1) or a constant value.
constexpr int32_t CODE_KIND_CODE = 1;
constexpr int32_t CODE_KIND_CODE_FLAGGED = 2;
constexpr int32_t CODE_KIND_CONSTANT = 3;

// Bit 31 of a creation index is a flag carried into the block's flags; the rest is the code index.
constexpr uint32_t CODE_INDEX_FLAG = 0x80000000;
constexpr uint32_t CODE_INDEX_MASK = 0x7FFFFFFF;

// Bits of a block's flags (the top 3 bits of its argument word, and bit 31).
constexpr uint32_t CODE_FLAG_BUILDS_ARGUMENTS = 1;  // a method call builds an "Arguments" object for it
constexpr uint32_t CODE_FLAG_KEEPS_LOCALS = 2;      // the locals object of a method call outlives the call
constexpr uint32_t CODE_FLAG_NO_LOCALS = 4;         // the code runs without a locals object
constexpr uint32_t CODE_FLAG_CONSTRUCTOR = 0x80000000;

// The index Code_Add turns into an empty entry.
constexpr uint32_t CODE_NO_INDEX = 0xFFFFFFFF;

// Code names: "tdl_Script_" plus the function, "tdl_GlobalScript_" plus the script, "tdl_Object_" plus
// the object, event and subtype ("tdl_Object_obj_player_Step_0"), "tdl_Timeline_" plus the timeline and
// moment, "tdl_RoomCreate_" plus the room, and "tdl_InstanceCreate_" plus the room and the instance id
// for the creation code of a room and of an instance placed in it.
// Name prefixes of natively compiled functions that take the script signature.
constexpr const char* CODE_SCRIPT_PREFIX = "tdl_Script";
constexpr const char* CODE_GLOBAL_SCRIPT_PREFIX = "tdl_GlobalScript";

class CCode {
public:
    // Makes the block for a code index (bit 31 a flag) from the compiled game's table or the data
    // file's code entries, and links it at the head of the chain of all blocks.
    CCode(uint32_t index, uint8_t creationFlag);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* next = nullptr;  // chain of all code blocks
    CCode* previous = nullptr;
    int32_t kind = 0;
    int32_t status = 1;  // set to 1 at creation; read by the loaders and the interpreter
    const char* source = nullptr;  // source text from the debug symbols, else empty
    RValue constant = RValue_MakeUnset();  // the value of a constant block, owned by the block
    VMBuffer* buffer = nullptr;  // byte code; null for natively compiled blocks
    VMBuffer* lineTable = nullptr;  // debug line table, when loaded
    const char* name = nullptr;
    int32_t index = 0;
    const KVCScriptEntry* nativeEntry = nullptr;  // the compiled function of a native game
    int32_t detached = 0;  // non-zero once the block is out of the chain
    bool scriptSignature = false;  // native: the function takes the script signature
    int32_t codeOffset = 0;  // byte code: offset of the first instruction inside the buffer's words
    int32_t locals = 0;
    int32_t arguments = 0;  // declared argument count
    uint32_t flags = 0;  // the top 3 bits of the argument word; bit 31 from the creation index
    KVObjectBase* staticStruct = nullptr;  // made by the interpreter on first use
    uint64_t extra = 0;  // cleared at creation; read by the loaders and the interpreter

private:
    void BindNative(uint32_t codeIndex);
    void BindByteCode(uint32_t codeIndex);
};

// Where the game's code comes from.
enum class CodeGameMode {
    None,  // nothing loaded: Code_Add adds empty entries
    Native,  // natively compiled functions, from the compiled game's script table
    ByteCode,  // byte code from the data file's code entries
};

void Code_SetGameMode(CodeGameMode mode);
CodeGameMode Code_GetGameMode();

// The compiled game's script table, indexed by code index (not copied).
void Code_SetNativeTable(const KVCScriptEntry* table, int32_t count);
// Row index of that table; null past its end or without one.
const KVCScriptEntry* Code_GetNativeEntry(uint32_t index);

// The chain of every code block.
CCode* Code_GetChainHead();
int32_t Code_GetChainCount();

// Appends a block for index (null for CODE_NO_INDEX or while no game is loaded) to the code list and
// returns its position; -1 when the list cannot grow.
int32_t Code_Add(uint32_t index, uint8_t creationFlag);

// The block at a position of the code list; null outside 0 .. count - 1 and for empty entries.
CCode* Code_Get(int32_t position);
int32_t Code_GetCount();

// Deletes every block of the code list and frees the list.
void Code_FreeList();

// The code-execution switch: while off, running a block does nothing.
void Code_SetExecutionEnabled(bool enabled);
bool Code_IsExecutionEnabled();

// Set by an error raised while errors are suppressed; cleared when a run starts.
void Code_SetPendingError(bool pending);
bool Code_HasPendingError();

// Runs byte code: set by the interpreter. The argument is the one given to Code_Execute.
using CodeByteCodeRunner = void (*)(CCode* code, CInstance* self, CInstance* other, RValue* result, int32_t argument);
void Code_SetByteCodeRunner(CodeByteCodeRunner runner);

// Runs a block for self and other into result: the compiled function, the byte code, or the constant.
// Always true.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t argument);

// The block's static struct, made on first use (a static struct named after the block).
KVObjectBase* Code_GetStaticStruct(CCode* code);

// Code_Execute for event dispatch and room creation code, and for scripts. False when an error was
// raised inside while errors were suppressed.
bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t argument);
bool Code_ExecuteOrErrorValue(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t argument);
