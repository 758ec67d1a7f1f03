// Binding a natively compiled game's name references to the runner's variable, function and script ids.
#include "Files/Runner/GameDescriptor.h"

#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"

#include <cstring>
#include <vector>

namespace {

// Microseconds per millisecond, for the timing message.
constexpr int64_t MICROSECONDS_PER_MILLISECOND = 1000;

// The filler is kept across games, while the other fields belong to one load and are emptied by
// GameDescriptor_Free.
struct DescriptorState {
    GameDescriptorFiller filler;
    KVCGameDescriptor descriptor;
    std::vector<const char*> userGlobalNames;
    int32_t userGlobalCount;  // highest index + 1
};

DescriptorState s_state{};

// Gate for both binding steps: when it is false they return without touching counts, ids or game
// mode. A script table with scriptCount 0 does not count as a table.
bool HasTables(const KVCGameDescriptor& d)
{
    return d.variableRefs != nullptr || d.functionRefs != nullptr || (d.scripts != nullptr && d.scriptCount > 0);
}

// Counts up to the terminating null entry; a null list counts as 0.
int32_t CountRefs(KVCNameRef** refs)
{
    int32_t count = 0;
    while (refs != nullptr && refs[count] != nullptr) {
        ++count;
    }
    return count;
}

void BindVariables()
{
    const KVCGameDescriptor& d = s_state.descriptor;
    // Starts from instanceCount empty slots, which also drops the names of an earlier binding.
    s_state.userGlobalNames.assign(d.instanceCount, nullptr);
    s_state.userGlobalCount = 0;
    for (KVCNameRef** ref = d.variableRefs; ref != nullptr && *ref != nullptr; ++ref) {
        KVCNameRef* record = *ref;
        if (record->id < VARIABLE_USER_ID_BASE) {
            // A built-in variable, or a new name in the same registry as the game's own (the legacy
            // list numbered from the same base and handed out ids the game's variables held).
            record->id = Code_Variable_Resolve(record->name);
            continue;
        }
        // The arrays grow to the highest id seen, whatever the instance count said.
        const auto index = static_cast<size_t>(record->id - VARIABLE_USER_ID_BASE);
        if (index >= s_state.userGlobalNames.size()) {
            s_state.userGlobalNames.resize(index + 1, nullptr);
        }
        s_state.userGlobalNames[index] = record->name;
        // Tracks the highest position and not the number of names: ids 100000 and 100005 alone
        // give 6, with null names between them.
        if (static_cast<int32_t>(index) + 1 > s_state.userGlobalCount) {
            s_state.userGlobalCount = static_cast<int32_t>(index) + 1;
        }
        Code_Variable_AddName(record->name, record->id);
    }
}

void BindFunctions()
{
    for (KVCNameRef** ref = s_state.descriptor.functionRefs; ref != nullptr && *ref != nullptr; ++ref) {
        int32_t id = -1;
        // An unknown name stays -1, which the call path refuses; it is named so a missing built-in shows.
        if (!Function_Find((*ref)->name, &id)) {
            // Set again so that the stored id does not depend on what a failed lookup left in the
            // variable.
            id = -1;
            DebugConsole->Output("KVC function reference not found: %s\n", (*ref)->name);
        }
        (*ref)->id = id;
    }
}

void BindScripts()
{
    const KVCGameDescriptor& d = s_state.descriptor;
    for (uint32_t k = 0; d.scripts != nullptr && k < d.scriptCount; ++k) {
        KVCNameRef* record = d.scripts[k].idRecord;
        if (record == nullptr) {
            continue;
        }
        int32_t id = -1;
        // A missing name or an id of 0 or below leaves the record's id as it was, unlike
        // BindFunctions, which overwrites it with -1.
        if (Function_Find(d.scripts[k].name, &id) && id > 0) {
            record->id = id;
        }
    }
}

// The file was made for the table: its code entries are exactly the table's rows, by name.
bool CodeMatchesTable(const KVCGameDescriptor& d)
{
    // With equal counts, the loop below covers both lists in full. Position matters too: the same
    // names in another order do not match, because scripts are indexed by code index.
    if (CodeEntry_Count() != static_cast<int32_t>(d.scriptCount)) {
        return false;
    }
    for (uint32_t k = 0; k < d.scriptCount; ++k) {
        const CodeEntry* entry = CodeEntry_Get(static_cast<int32_t>(k));
        if (entry == nullptr || entry->name == nullptr || d.scripts[k].name == nullptr ||
            std::strcmp(entry->name, d.scripts[k].name) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

void GameDescriptor_SetFiller(GameDescriptorFiller filler)
{
    s_state.filler = filler;
}

const KVCGameDescriptor& GameDescriptor_Fill()
{
    // Cleared first, so a field the filler leaves alone reads as null or 0 and nothing carries
    // over from the previous game.
    s_state.descriptor = KVCGameDescriptor{};
    if (s_state.filler != nullptr) {
        s_state.filler(&s_state.descriptor);
    }
    if (s_state.descriptor.stackTraceHead != nullptr) {
        StackTrace_SetHeadLocation(s_state.descriptor.stackTraceHead);
    }
    // The caller gets a reference to the kept descriptor, so it sees the fields go empty when
    // GameDescriptor_ChooseForFile sets the descriptor aside or GameDescriptor_Free clears it.
    return s_state.descriptor;
}

const KVCGameDescriptor& GameDescriptor_Get()
{
    return s_state.descriptor;
}

void GameDescriptor_Free()
{
    // The next file decides its own mode: a native table or head left here made it skip the
    // pre-scan's code entries and push frames onto the old game's head.
    Code_SetNativeTable(nullptr, 0);
    Code_SetGameMode(CodeGameMode::None);
    StackTrace_SetHeadLocation(nullptr);
    // The filler stays installed, so the next GameDescriptor_Fill can fill a new descriptor.
    s_state.descriptor = KVCGameDescriptor{};
    s_state.userGlobalNames.clear();
    s_state.userGlobalCount = 0;
}

bool GameDescriptor_IsNative()
{
    return s_state.descriptor.scripts != nullptr && s_state.descriptor.scriptCount > 0;
}

bool GameDescriptor_ChooseForFile()
{
    // False here does not clear anything: a descriptor without scripts keeps its counts and name
    // references, and the binding steps still use them.
    if (!GameDescriptor_IsNative()) {
        return false;
    }
    if (CodeMatchesTable(s_state.descriptor)) {
        DebugConsole->Output("The compiled game's functions run this file's code\n");
        return true;
    }
    DebugConsole->Output("This file's code entries are not the compiled game's: its byte code runs\n");
    // Emptying the whole descriptor makes HasTables false, which turns both later binding steps
    // into no-ops for this file.
    s_state.descriptor = KVCGameDescriptor{};
    StackTrace_SetHeadLocation(nullptr);
    return false;
}

void GameDescriptor_BindBeforeChunks(bool globalScopeExists)
{
    KVCGameDescriptor& d = s_state.descriptor;
    if (!HasTables(d)) {
        return;
    }
    // The runner's current counts are the fallback when the descriptor does not replace them.
    int32_t globals = Variable_GetGameGlobalCount();
    int32_t instances = Variable_GetInstanceSlotCount();
    // The counts are replaced as a pair: with globalCount 12 and instanceCount 0, neither is used.
    if (d.globalCount > 0 && d.instanceCount > 0) {
        // Once a global scope exists, the global count already in force is kept and only the
        // instance count is replaced.
        if (!globalScopeExists) {
            globals = static_cast<int32_t>(d.globalCount);
        }
        instances = static_cast<int32_t>(d.instanceCount);
        Variable_SetGameCounts(globals, instances);
    }
    // Initialised with the final counts, before the loop below adds the compiled globals.
    Code_Variable_Init(globals, instances);
    const int32_t available = CountRefs(d.variableRefs);
    // Bounded by both the count and the list: 10 globals with 7 references bind 7. BindVariables
    // later walks the same list from its start and acts on the ids stored here.
    for (int32_t k = 0; k < globals && k < available; ++k) {
        KVCNameRef* record = d.variableRefs[k];
        record->id = Code_Variable_AddCompiledGlobal(record->name);
    }
    // The table and the mode are set together, and only for a descriptor that
    // GameDescriptor_ChooseForFile left in place.
    if (GameDescriptor_IsNative()) {
        Code_SetNativeTable(d.scripts, static_cast<int32_t>(d.scriptCount));
        Code_SetGameMode(CodeGameMode::Native);
    }
}

void GameDescriptor_BindAfterChunks()
{
    if (!HasTables(s_state.descriptor)) {
        return;
    }
    const int64_t start = Time_GetMicroseconds();
    BindVariables();
    const int64_t afterVariables = Time_GetMicroseconds();
    BindFunctions();
    const int64_t afterFunctions = Time_GetMicroseconds();
    BindScripts();
    const int64_t end = Time_GetMicroseconds();
    // The first figure is the total, then variables, functions and scripts. Each is cut to whole
    // milliseconds, so the parts can add up to less than the total: three steps of 900
    // microseconds print as 2 (0) (0) (0).
    ReleaseConsole->Output("KVC lookup took %d (%d) (%d) (%d) ms with %d userfuncs %d patched funcs %d vars\n",
                           static_cast<int>((end - start) / MICROSECONDS_PER_MILLISECOND),
                           static_cast<int>((afterVariables - start) / MICROSECONDS_PER_MILLISECOND),
                           static_cast<int>((afterFunctions - afterVariables) / MICROSECONDS_PER_MILLISECOND),
                           static_cast<int>((end - afterFunctions) / MICROSECONDS_PER_MILLISECOND),
                           static_cast<int>(s_state.descriptor.scriptCount), CountRefs(s_state.descriptor.functionRefs),
                           CountRefs(s_state.descriptor.variableRefs));
}

const char* GameDescriptor_GetUserGlobalName(int32_t index)
{
    // The negative test must come before the cast to size_t, which would turn -1 into a huge
    // index. Null stands both for an index out of range and for a slot without a name.
    if (index < 0 || static_cast<size_t>(index) >= s_state.userGlobalNames.size()) {
        return nullptr;
    }
    return s_state.userGlobalNames[static_cast<size_t>(index)];
}

// Can be lower than the number of slots, since BindVariables creates instanceCount slots before
// any name is bound.
int32_t GameDescriptor_GetUserGlobalCount()
{
    return s_state.userGlobalCount;
}
