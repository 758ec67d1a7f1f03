// Asynchronous buffer saves and loads: requests carried out on the main thread in the next asynchronous pass, and groups of them.
#include "Files/Buffer/Builtins/AsyncSaveLoad.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Script.h"
#include "Files/DS/DsStore.h"
#include "Files/Run/RunEvents.h"
#include "Files/Support/FileAllowList.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Folder of script requests made outside a group.
constexpr const char* kDefaultGroup = "default";
// A load size that takes the whole file.
constexpr uint32_t kWholeFile = 0xFFFFFFFF;

// Options a group can be given; only the temporary location and the account index act here.
struct AsyncGroupOptions {
    // The texts in this struct are heap copies it owns. They are set through ReplaceText, which
    // frees the former copy.
    char* subtitle = nullptr;
    char* slotTitle = nullptr;
    char* ps4TitleId = nullptr;
    char* ps4Fingerprint = nullptr;
    char* ps5TitleId = nullptr;
    char* ps5Fingerprint = nullptr;
    bool showDialog = false;
    int32_t savePadIndex = 0;
    int32_t saveSlotSize = 0;
    int32_t vitaOutOfSpaceMessage = 0;
    // The one option that CloseGroup puts back to its default; the others carry over to later
    // groups until AsyncSaveLoad_Reset.
    int32_t accountIndex = -1;
    int32_t psCreateBackup = 0;
    bool ps5NoSpaceDialog = false;
    bool ps5RetrySaveWhenNoSpace = false;
};

// State shared by the built-ins and the request functions, used without a lock. At most one of the
// two pending lists holds items, because Buffer_SaveAsync and Buffer_LoadAsync each refuse a
// grouped item while the other list is in use.
struct AsyncGroupState {
    char* openGroup = nullptr;                  // null while no group is open
    AsyncSaveLoadItem* pendingSaves = nullptr;  // newest first
    AsyncSaveLoadItem* pendingLoads = nullptr;
    AsyncGroupOptions options;
};

AsyncGroupState g_group;

// Null stays null, while an empty text gives a one-byte copy. The caller owns the copy and frees
// it with MEMORY_FREE.
char* CopyText(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MEMORY_ALLOC(length));
    std::memcpy(copy, text, length);
    return copy;
}

// The old copy is freed before the new one is made, so text must not point into the text being
// replaced.
void ReplaceText(char** slot, const char* text)
{
    MEMORY_FREE(*slot);
    *slot = CopyText(text);
}

// Frees the whole chain with its names and data, but leaves the buffers' reference counts alone.
// For loads, GiveBackCounts has to walk the items before this runs.
void FreeItems(AsyncSaveLoadItem* item)
{
    while (item != nullptr) {
        AsyncSaveLoadItem* next = item->next;
        MEMORY_FREE(item->fileName);
        MEMORY_FREE(item->data);
        delete item;
        item = next;
    }
}

int32_t CountItems(const AsyncSaveLoadItem* item)
{
    int32_t count = 0;
    for (; item != nullptr; item = item->next) {
        ++count;
    }
    return count;
}

// Only forgets the lists and frees nothing. The items must already belong to a request or to a
// caller that will free them.
void ClearPending()
{
    g_group.pendingSaves = nullptr;
    g_group.pendingLoads = nullptr;
}

// Undoes the count each load item took in Buffer_LoadAsync. An item that no longer matches a
// buffer is reported and skipped, and the rest are still handled.
void GiveBackCounts(AsyncSaveLoadItem* items)
{
    for (AsyncSaveLoadItem* item = items; item != nullptr; item = item->next) {
        const int32_t index = item->bufferIndex;
        if (index < 0 || index >= Buffer_GetCount()) {
            DebugConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
            continue;
        }
        IBuffer* buffer = Buffer_Get(index);
        // The index may have been reused since the request was made. Without the serial test, a
        // new buffer in that slot would lose a count that was never taken on it.
        if (buffer == nullptr || Buffer_GetSerial(index) != item->bufferSerial) {
            DebugConsole->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
            continue;
        }
        Buffer_DecrementRefCount(buffer, DebugConsole);
    }
}

// A drive letter with ":" and a separator, a leading separator, or "\\?\".
bool IsAbsolute(const char* name)
{
    // Names this short count as relative, and the test makes name[2] readable below. So "/a" is
    // relative, while "/ab" and "C:/" are absolute.
    if (std::strlen(name) <= 2) {
        return false;
    }
    const bool drive = std::isalpha(static_cast<unsigned char>(name[0])) != 0 && name[1] == ':' &&
                       (name[2] == '\\' || name[2] == '/');
    return drive || name[0] == '\\' || name[0] == '/';
}

// The file from the save area when it is there, else from the bundle; null when neither has it.
void* ReadFromEither(const std::string& path, uint32_t* size)
{
    if (LoadSave_SaveFileExists(path.c_str())) {
        return LoadSave_ReadSaveFile(path.c_str(), size);
    }
    return LoadSave_ReadBundleFile(path.c_str(), size);
}

// Reads the file and copies it into the buffer the item names. Gives false when no file is found,
// the buffer is gone or replaced, or the file is larger than BUFFER_MAX_SIZE.
bool LoadItem(const ASYNC_SAVE_LOAD_REQ_CONTEXT* request, const AsyncSaveLoadItem* item)
{
    const char* name = item->fileName;
    std::string path = name;
    if (!IsAbsolute(name) && !request->groupNameEmpty) {
        path = std::string(request->groupName) + "/" + name;
    }
    uint32_t length = 0;
    void* block = ReadFromEither(path, &length);
    // The paths differ only when the group folder was put in front. In group "default", "a.sav" is
    // looked for as "default/a.sav" and then as "a.sav".
    if (block == nullptr && path != name) {
        block = ReadFromEither(name, &length);
    }
    if (block == nullptr) {
        return false;
    }
    IBuffer* buffer = Buffer_Get(item->bufferIndex);
    // Index and serial together show that this is still the buffer the load was asked for, and not
    // a later one in the same slot.
    const bool same = buffer != nullptr && Buffer_GetSerial(item->bufferIndex) == item->bufferSerial;
    const bool fits = length <= BUFFER_MAX_SIZE;
    if (same && fits) {
        buffer->CopyMemory(block, static_cast<int>(length), 0, static_cast<int>(item->size),
                           static_cast<int>(item->offset), true, false, false);
    }
    // The block belongs to this function and is freed whether or not it was copied.
    MEMORY_FREE(block);
    return same && fits;
}

bool SaveItem(const ASYNC_SAVE_LOAD_REQ_CONTEXT* request, const std::string& folder, const AsyncSaveLoadItem* item)
{
    std::string path = item->fileName;
    // The bare file name is used when the name is absolute, the group has no name, or GroupFolder
    // could not give a folder.
    if (!IsAbsolute(item->fileName) && !folder.empty() && !request->groupNameEmpty) {
        path = folder + "\\" + item->fileName;
    }
    return LoadSave_WriteSaveFile(path.c_str(), item->data, item->size);
}

std::string GroupFolder(const char* group)
{
    char folder[LOADSAVE_PATH_BUFFER];
    // A failure gives an empty string, which SaveItem takes as a sign to use the file name alone.
    if (LoadSave_GetSaveFileName(folder, sizeof folder, group) != 0) {
        return std::string();
    }
    return folder;
}

// A null file name is stored as an empty text, because the load and save steps build strings from
// fileName without testing it. The serial is left for Buffer_LoadAsync to fill in.
AsyncSaveLoadItem* NewItem(int32_t bufferIndex, const char* fileName, void* callerValue)
{
    auto* item = new AsyncSaveLoadItem();
    item->bufferIndex = bufferIndex;
    item->fileName = CopyText(fileName != nullptr ? fileName : "");
    item->callerValue = callerValue;
    return item;
}

// The group's end: the pending loads (or saves) become one request; -1 when none could be made.
int32_t EndGroup()
{
    // The last argument makes AsyncSaveLoad_Start empty the pending lists; the items themselves
    // travel on as its second argument.
    if (g_group.pendingLoads != nullptr) {
        return AsyncSaveLoad_Start(false, g_group.pendingLoads, g_group.openGroup, true, nullptr, nullptr, true);
    }
    // The list head is kept in a local first, since ClearPending drops the only other pointer to
    // the items.
    AsyncSaveLoadItem* saves = g_group.pendingSaves;
    ClearPending();
    return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(saves, g_group.openGroup, true, true, nullptr, nullptr))->id;
}

void CloseGroup()
{
    g_group.options.accountIndex = -1;
    MEMORY_FREE(g_group.openGroup);
    g_group.openGroup = nullptr;
}

}  // namespace

// Takes ownership of the items but copies the group name, so the caller may free its own
// afterwards, as CloseGroup does. A completion passed in replaces AsyncSaveLoad_Complete, and with
// it that function's call of AsyncSaveLoad_ReleaseBuffers.
ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncSaveLoadItem* requestItems, const char* group,
                                                         bool save, bool madeByGroup, HttpReqProcess completion,
                                                         void* fileLayer)
    : HTTP_REQ_CONTEXT(nullptr, 0, completion != nullptr ? completion : &AsyncSaveLoad_Complete, nullptr, nullptr,
                       true),
      items(requestItems),
      groupName(CopyText(group != nullptr ? group : "")),
      isSave(save),
      inGroup(madeByGroup),
      groupNameEmpty(group == nullptr || *group == 0),
      fileLayerValue(fileLayer)
{
    tick = &AsyncSaveLoad_Process;
}

// Frees the items without touching reference counts, so AsyncSaveLoad_ReleaseBuffers has to run
// while the request still exists.
ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT()
{
    FreeItems(items);
    items = nullptr;
    MEMORY_FREE(groupName);
    groupName = nullptr;
}

// The bytes are copied out of the buffer during this call, so later writes to the buffer, or its
// deletion, do not change what is saved. That is why a save takes no reference count, unlike a
// load.
int32_t Buffer_SaveAsync(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t size,
                         HttpReqProcess callback, void* callerValue, void* fileLayerValue, bool useGroup,
                         const char* groupName)
{
    if (useGroup && g_group.pendingLoads != nullptr) {
        VM_Error("mixing async save and loads in the same group");
        return -1;
    }
    const IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) {
        VM_Error("Illegal Buffer Index %d", bufferIndex);
        return -1;
    }
    const int64_t used = buffer->usedSize;
    const int64_t start = std::min<int64_t>(std::max<int64_t>(offset, 0), used);
    // The range is cut to the used bytes, in 64 bits so that the sum cannot overflow. With 100
    // bytes used, offset 90 and size 50 give 10 bytes, offset 200 gives none, and a negative size
    // takes everything from the start on.
    const int64_t length = size < 0 || start + size > used ? used - start : size;
    AsyncSaveLoadItem* item = NewItem(bufferIndex, fileName, callerValue);
    item->offset = static_cast<uint32_t>(start);
    item->size = static_cast<uint32_t>(length);
    if (length > 0) {
        item->data = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<uint64_t>(length)));
        std::memcpy(item->data, buffer->data + start, static_cast<size_t>(length));
    }
    if (useGroup) {
        item->next = g_group.pendingSaves;
        g_group.pendingSaves = item;
        // While a group is open the item only waits in the list. No request exists yet, so there
        // is no id to return; F_BUFFER_Async_Group_End returns the one for the whole group.
        if (g_group.openGroup != nullptr) {
            return -1;
        }
        // With no group open the item goes out at once in a request of its own, so the list must
        // not keep pointing to it.
        ClearPending();
    }
    const char* group = groupName != nullptr ? groupName : kDefaultGroup;
    return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(item, group, true, false, callback, fileLayerValue))->id;
}

int32_t Buffer_LoadAsync(int32_t bufferIndex, const char* fileName, int32_t offset, int32_t size,
                         HttpReqProcess callback, void* callerValue, void* fileLayerValue, bool useGroup,
                         const char* groupName)
{
    if (useGroup && g_group.pendingSaves != nullptr) {
        VM_Error("mixing async save and loads in the same group");
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) {
        VM_Error("Illegal Buffer Index %d", bufferIndex);
        return -1;
    }
    // Marks the buffer as in use by a pending load. The count is taken only after the checks
    // above, so a refused call has nothing to give back.
    ++buffer->refCount;
    AsyncSaveLoadItem* item = NewItem(bufferIndex, fileName, callerValue);
    item->offset = static_cast<uint32_t>(offset);
    // Offset and size are kept as given, because the file's length is not known until LoadItem
    // reads it. A size of -1 is held as 4294967295 and becomes -1 again when LoadItem casts it to
    // int.
    item->size = static_cast<uint32_t>(size);
    // Recorded now so that LoadItem and GiveBackCounts can tell whether the slot has received
    // another buffer in the meantime.
    item->bufferSerial = Buffer_GetSerial(bufferIndex);
    AsyncSaveLoadItem* items = item;
    if (useGroup) {
        item->next = g_group.pendingLoads;
        g_group.pendingLoads = item;
        if (g_group.openGroup != nullptr) {
            return -1;
        }
        items = g_group.pendingLoads;
    }
    const char* group = groupName != nullptr ? groupName : kDefaultGroup;
    const int32_t id = AsyncSaveLoad_Start(false, items, group, false, callback, fileLayerValue, useGroup);
    // The items now belong to the request, or were freed if the load was refused, so no pointer to
    // them may stay here.
    g_group.pendingLoads = nullptr;
    return id;
}

bool Buffer_IsAsyncGroupOpen()
{
    return g_group.openGroup != nullptr;
}

// Takes over the items whatever the outcome: they go to the new request, or are freed when the
// loads are refused with -1.
int32_t AsyncSaveLoad_Start(bool isSave, AsyncSaveLoadItem* items, const char* groupName, bool inGroup,
                            HttpReqProcess callback, void* fileLayerValue, bool clearPending)
{
    // The lists are cleared before anything can fail, so g_group never points to items freed by
    // the refusal below.
    if (clearPending) {
        ClearPending();
    }
    if (!isSave) {
        const int32_t count = CountItems(items);
        int32_t bundleFiles = 0;
        // The search stops at the first bundle file and runs only for two or more items. A single
        // load skips it, and LoadItem then tries the save area before the bundle.
        for (const AsyncSaveLoadItem* item = items; count > 1 && item != nullptr && bundleFiles == 0;
             item = item->next) {
            DebugConsole->Output("LOAD: checking file %s\n", item->fileName);
            bundleFiles = LoadSave_BundleFileExists(item->fileName) ? 1 : 0;
        }
        DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", count, bundleFiles);
        if (bundleFiles != 0) {
            // The refused group gives its counts back, so its buffers can be deleted again.
            GiveBackCounts(items);
            // The items are freed before the error is raised, because VM_Error may not return.
            FreeItems(items);
            VM_Error("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(items, groupName, isSave, inGroup, callback, fileLayerValue))->id;
}

// Carries out the whole request in one call and marks it done, so a further tick returns at once.
// One failing item sets the status to 0 for the entire request, but the remaining items are still
// processed.
void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* base)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (request->state == HTTP_REQ_DONE) {
        return;
    }
    // The folder is looked up once for all items, and only for saves; LoadItem builds its path
    // from the group name itself.
    const std::string folder = request->isSave && !request->groupNameEmpty ? GroupFolder(request->groupName) : "";
    for (const AsyncSaveLoadItem* item = request->items; item != nullptr; item = item->next) {
        const bool done = request->isSave ? SaveItem(request, folder, item) : LoadItem(request, item);
        if (!done) {
            request->saveLoadStatus = 0;
        }
    }
    request->state = HTTP_REQ_DONE;
}

void AsyncSaveLoad_ReleaseBuffers(ASYNC_SAVE_LOAD_REQ_CONTEXT* request)
{
    // Saves took no counts. For loads the flag makes a second call do nothing, so a count is not
    // given back twice.
    if (request->isSave || request->countsReleased) {
        return;
    }
    request->countsReleased = true;
    GiveBackCounts(request->items);
}

// Gives the buffers back first, then builds the map with the request's id, its status as 1 or 0
// and its error. The return value names the event the map belongs to.
int32_t AsyncSaveLoad_Complete(HTTP_REQ_CONTEXT* base, void*, int32_t* asyncLoad)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    AsyncSaveLoad_ReleaseBuffers(request);
    *asyncLoad = CreateDsMap(3, "id", static_cast<double>(request->id), nullptr, "status",
                             request->saveLoadStatus != 0 ? 1.0 : 0.0, nullptr, "error",
                             static_cast<double>(request->error), nullptr);
    return EVENT_OTHER_SAVE_LOAD;
}

void AsyncSaveLoad_AllowTemporaryLocation(const char* path)
{
    // Saves and loads of the location both go through file access: it joins both lists.
    FileAllowList_Add(FileAllowList_Read(), path, true);
    FileAllowList_Add(FileAllowList_Write(), path, true);
}

int32_t AsyncSaveLoad_GetAccountIndex()
{
    return g_group.options.accountIndex;
}

// Returns the group state to its starting values, dropping pending items without running them.
void AsyncSaveLoad_Reset()
{
    FreeItems(g_group.pendingSaves);
    FreeItems(g_group.pendingLoads);
    ClearPending();
    CloseGroup();
    AsyncGroupOptions& options = g_group.options;
    for (char** text : {&options.subtitle, &options.slotTitle, &options.ps4TitleId, &options.ps4Fingerprint,
                        &options.ps5TitleId, &options.ps5Fingerprint}) {
        // Each text is freed while its pointer is still known, as the assignment below overwrites
        // all of them with null.
        ReplaceText(text, nullptr);
    }
    options = AsyncGroupOptions{};
}

BUILTIN_FUNCTION(F_BUFFER_Save_Async)
{
    // Set first, so that each early return or error leaves the script with -1.
    Script_ReturnReal(result, -1.0);
    int32_t index = -1;
    if (BufferBuiltin_GetBuffer(args, 0, &index) == nullptr) {
        return;
    }
    // The null group name makes Buffer_SaveAsync use the default folder. If a group is open the
    // item joins it and the group's own name applies.
    Script_ReturnReal(result, Buffer_SaveAsync(index, KVGetString(args, 1), KVGetInt32(args, 2),
                                               KVGetInt32(args, 3), nullptr, nullptr, nullptr, true, nullptr));
}

BUILTIN_FUNCTION(F_BUFFER_Load_Async)
{
    Script_ReturnReal(result, -1.0);
    int32_t index = -1;
    if (BufferBuiltin_GetBuffer(args, 0, &index) == nullptr) {
        return;
    }
    Script_ReturnReal(result, Buffer_LoadAsync(index, KVGetString(args, 1), KVGetInt32(args, 2),
                                               KVGetInt32(args, 3), nullptr, nullptr, nullptr, true, kDefaultGroup));
}

BUILTIN_FUNCTION(F_BUFFER_Async_Group_Begin)
{
    const char* name = KVGetString(args, 0);
    if (g_group.openGroup != nullptr) {
        VM_Error("only one buffer group at a time");
        return;
    }
    // The name becomes a folder in the paths of the group's files, so a slash would add folder
    // levels.
    if (std::strpbrk(name, " \t\r\n\\/") != nullptr) {
        VM_Error("Group name should not contain whitespace or slash characters.");
        return;
    }
    // An empty name passes both checks and does open a group. Its request then has groupNameEmpty
    // set, and the files are used without a folder.
    g_group.openGroup = CopyText(name);
}

BUILTIN_FUNCTION(F_BUFFER_Async_Group_End)
{
    Script_ReturnReal(result, -1.0);
    if (g_group.openGroup == nullptr) {
        VM_Error("no matching buffer_group_begin");
        return;
    }
    if (g_group.pendingLoads == nullptr && g_group.pendingSaves == nullptr) {
        VM_Error("no content in group to save");
        return;
    }
    // The group closes after its request is made, also when a refusal's error does not return.
    struct CloseOnExit {
        ~CloseOnExit() { CloseGroup(); }
    } closing;
    // EndGroup reads the open group's name, so it has to run before closing is destroyed. The
    // request keeps its own copy of the name.
    const int32_t id = EndGroup();
    Script_ReturnReal(result, id);
}

// Matches the name against the known options in turn and stores the value for the current or a
// later group. The result is 1 for the text options and showdialog; it stays 0 for the numbers,
// the two ps5 switches, temprloc and unknown names.
BUILTIN_FUNCTION(F_BUFFER_Async_Group_Option)
{
    Script_ReturnReal(result, 0.0);
    if (argc < 1 || args[0].Kind() == KIND_UNDEFINED) {
        return;
    }
    const std::string name = KVGetString(args, 0);
    AsyncGroupOptions& options = g_group.options;
    if (name == "subtitle" || name == "slottitle") {
        // An empty value is kept here as an empty text, whereas the title id and fingerprint
        // options below turn it into null.
        ReplaceText(name == "subtitle" ? &options.subtitle : &options.slotTitle, KVGetString(args, 1));
        Script_ReturnReal(result, 1.0);
        return;
    }
    struct TextOption {
        const char* name;
        char** slot;
    };
    // Each row ties an option name to the field it sets, so a further text option needs only its
    // field and a row here.
    const TextOption texts[] = {{"ps4_titleid", &options.ps4TitleId},
                                {"ps4_fingerprint", &options.ps4Fingerprint},
                                {"ps5_titleid", &options.ps5TitleId},
                                {"ps5_fingerprint", &options.ps5Fingerprint}};
    for (const TextOption& text : texts) {
        if (name == text.name) {
            const char* value = KVGetString(args, 1);
            ReplaceText(text.slot, *value != 0 ? value : nullptr);
            Script_ReturnReal(result, 1.0);
            return;
        }
    }
    if (name == "showdialog") {
        options.showDialog = KVGetBool(args, 1);
        Script_ReturnReal(result, 1.0);
        return;
    }
    struct NumberOption {
        const char* name;
        int32_t* slot;
    };
    // Works like the table of texts, but the value is stored as an integer without a range check.
    const NumberOption numbers[] = {{"savepadindex", &options.savePadIndex},
                                    {"saveslotsize", &options.saveSlotSize},
                                    {"vita_outofspace_msg", &options.vitaOutOfSpaceMessage},
                                    {"accountindex", &options.accountIndex},
                                    {"ps_create_backup", &options.psCreateBackup}};
    for (const NumberOption& number : numbers) {
        if (name == number.name) {
            *number.slot = KVGetInt32(args, 1);
            return;
        }
    }
    if (name == "ps5_nospace_dialog" || name == "ps5_retrysavewhennospace") {
        (name == "ps5_nospace_dialog" ? options.ps5NoSpaceDialog : options.ps5RetrySaveWhenNoSpace) =
            KVGetInt32(args, 1) != 0;
        return;
    }
    // Takes effect at once instead of being stored with the options: the path goes onto the file
    // access lists, and closing the group does not take it off.
    if (name == "temprloc") {
        AsyncSaveLoad_AllowTemporaryLocation(KVGetString(args, 1));
        return;
    }
    DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", name.c_str());
}
