// KVCGameDescriptor: the record through which a natively compiled game hands the loader its tables.
#pragma once

#include "Files/Code/ScriptHost.h"

#include <cstdint>

struct StackTraceFrame;

struct KVCGameDescriptor {
    const uint8_t* embeddedImage;  // null: the game's data comes from a file
    uint32_t embeddedSize;
    uint32_t globalCount;  // each used when greater than 0, replacing the counts from VARI
    uint32_t instanceCount;
    uint32_t scriptCount;
    KVCNameRef** variableRefs;  // null-terminated list
    KVCNameRef** functionRefs;  // null-terminated list
    const KVCScriptEntry* scripts;  // scriptCount entries, indexed by code index
    StackTraceFrame** stackTraceHead;
};

// Fills the descriptor; the compiled game installs its filler at start-up (none: the descriptor
// stays empty and the data file's byte code runs).
using GameDescriptorFiller = void (*)(KVCGameDescriptor* descriptor);
void GameDescriptor_SetFiller(GameDescriptorFiller filler);

// A fresh descriptor filled by the installed filler (kept until GameDescriptor_Free).
const KVCGameDescriptor& GameDescriptor_Fill();
const KVCGameDescriptor& GameDescriptor_Get();
// Forgets the descriptor with the game mode, the native table and the stack-trace head it set.
void GameDescriptor_Free();
// A descriptor with scripts selects natively compiled code.
bool GameDescriptor_IsNative();

// After the pre-scan, before the binding: a descriptor with a script table applies only to a file
// made for it (its code entries are the table's rows, named as they are). Any other file sets the
// descriptor aside for this load (no counts, references or native table; the runner's own stack-trace
// head), so its byte code runs. True when the table binds; the debug console says which.
bool GameDescriptor_ChooseForFile();

// Before the chunks: the descriptor's counts and its global variable references.
void GameDescriptor_BindBeforeChunks(bool globalScopeExists);
// After the chunks: variables, functions and scripts bound by name, with the timing message.
void GameDescriptor_BindAfterChunks();

// User global names bound from the descriptor, by id - 100000 (null where none), and their count.
const char* GameDescriptor_GetUserGlobalName(int32_t index);
int32_t GameDescriptor_GetUserGlobalCount();
