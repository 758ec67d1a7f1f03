// A small game world for the stack and variable-access instruction tests, and running programs over it in both loops.
//
// The world: objects 0 "obj_base", 1 "obj_kid" (child of 0) and 2 "obj_alone" (no instances);
// instances A (obj_base, id 100001, the self), B and C (obj_kid, 100002 the other, and 100003);
// A.hp 10, B.hp 20, C.hp 30; A.arr = [10, 20, 30]; A.obj = a struct S with S.hp 99; globals
// gscore 5 and gflag 7 (gflag marked global); built-in variables x (per instance), id (per
// instance, read-only), alarm (per instance, array), score and room (process-wide, room
// read-only) and the argument family; game strings 0 "hello", 1 "", 2 "hp".
//
// Programs are assembler text in which {name} stands for the id of a variable name (user names
// first, then built-in names) and {hex:name} for the same in hexadecimal.
#pragma once

#include "Harness/TestRoom.h"
#include "VM/VMTestSupport.h"

#include "Files/Code/Instance/CInstance.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CRoom;

// The user variable names, registered in this order (ids 100000 + position).
extern const char* const kStackTestNames[];

struct StackWorld {
    TestRoom testRoom;
    CRoom* room = nullptr;  // the test room's room
    CInstance* a = nullptr;
    CInstance* b = nullptr;
    CInstance* c = nullptr;
    KVObjectBase* s = nullptr;  // the struct in A.obj
    KVObjectBase* locals = nullptr;  // handed to the entry when a before step sets it
    std::vector<std::string> deletedNames;  // names the struct's delete hook was asked for
    std::vector<KVObjectBase*> objects;  // made for the test, freed with the world

    // The id of a user or built-in variable name (the test fails when there is none).
    static int32_t Id(const char* name);
    // Own variable id of an object by name, or null.
    RValue* Var(KVObjectBase* object, const char* name);
    RValue* Global(const char* name);
    // A new struct freed with the world.
    KVObjectBase* NewStruct();
};

// What a test program ran into.
struct RunOutcome {
    std::string result;  // Describe() of the result value
    std::string errors;  // every error raised, in order, joined by " | "
};

// Text form of a value for comparisons: "number 4.5", "string 'hi'", "int64 5", "bool 1",
// "undefined", "unset", "array[3]", "object", "ptr", ...
std::string Describe(const RValue& value);

// Replaces {name} and {hex:name} in a program text.
std::string ExpandNames(const std::string& text);

// The result a program gives when it leaves nothing on the stack: the marker the entry's result holds.
constexpr const char* kUntouched = "number -7.5";

// One row of a table of programs: what the run must give and every error it must raise.
struct StackCase {
    const char* name;
    const char* program;
    const char* result;  // Describe() of the result; kUntouched when nothing was left
    const char* errors;  // every error raised, joined by " | "
};

struct RunOptions {
    int32_t locals = 2;                  // locals the code declares
    std::vector<RValue> arguments;       // arguments of the entry (owned by the caller)
    bool selfIsStruct = false;           // run with the struct S as self instead of A
};

class StackInstructionTest : public InterpreterTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the world fresh, runs the program in the loop with A as self and B as other, records
    // the result and the errors, calls check on the world, then takes the world down again.
    RunOutcome RunInWorld(const std::string& program, Loop loop, const RunOptions& options = {},
                          const std::function<void(StackWorld&)>& before = nullptr,
                          const std::function<void(StackWorld&)>& check = nullptr);

    // RunInWorld in both loops; the outcomes must agree and are returned once.
    RunOutcome RunBoth(const std::string& program, const RunOptions& options = {},
                       const std::function<void(StackWorld&)>& before = nullptr,
                       const std::function<void(StackWorld&)>& check = nullptr);

    // RunBoth for every row; each must give its result and errors.
    void RunCases(const StackCase* cases, size_t count, const RunOptions& options = {});

    StackWorld* world = nullptr;  // while a run is in progress (for before and check)

private:
    void BuildWorld();
    void DestroyWorld();
};

// The global score the built-in "score" reads and writes.
extern double g_StackTestScore;
