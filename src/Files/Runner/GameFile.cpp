// The game data file: whole-file read, one bounded chunk walk for both passes, the main pass over the installed chunk table.
#include "Files/Runner/GameFile.h"

#include "Files/Code/ScriptHost.h"
#include "Files/Language/Language.h"
#include "Files/Option/Options.h"
#include "Files/Runner/ChunkLoaders.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Base/IniFile.h"
#include "Files/Base/LoadSave.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/DataReader.h"
#include "Files/Runner/DebugSymbols.h"
#include "Files/Runner/ExtensionChunk.h"
#include "Files/Runner/GameDescriptor.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/ExitCode.h"
#include "Files/Support/GameData.h"
#include "Files/Tags/TagManager.h"
#include "Files/Runner/ScriptChunk.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_MessageBox.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Bytes per megabyte in the chunk log.
constexpr double BYTES_TO_MEGABYTES = 9.536743e-7;
constexpr int64_t MICROSECONDS_PER_MILLISECOND = 1000;

// What belongs to one loaded game. GameFile_Unload replaces the whole record with an empty one;
// the chunk table lives outside it because it must outlast each game.
struct GameFileState {
    const uint8_t* image;
    uint32_t size;
    // True when GameFile_Unload has to free the image.
    bool ownedImage;
    std::string path;
    bool bundle;
    IniFile* optionsIni;
    std::vector<const char*> features;
    // Not owned here: these are the words found by GameFile_LoadGameEndCodes, read four bytes at a
    // time. Pointer and count are cleared together in ResetManagers.
    const uint8_t* endCodes;
    int32_t endCodeCount;
    // Indexed in the key order of Runner_ReadIniOptions; false until the ini file sets one.
    bool orientations[4];
    KVObjectBase* globalScope;
};

GameFileState s_state{};
// Installed at start-up; empty until then, when every chunk is unknown.
GameChunkTable s_table{};

bool IsHeaderTag(uint32_t tag)
{
    return tag == Chunk_Tag("GEN8") || tag == Chunk_Tag("GEN7") || tag == Chunk_Tag("GENL");
}

// Returns false after reporting, so a caller can use it directly as the failing end of an
// expression.
bool Damaged(const GameChunk& chunk)
{
    ErrorConsole->Output("Chunk %s at offset %u could not be loaded\n", chunk.tagText, chunk.offset);
    return false;
}

// Finds the CODE chunk first: variable chains are walked in the pre-scan, wherever CODE lies.
void LocateCode(const uint8_t* image, uint64_t size)
{
    ChunkWalker walker(image, size);
    GameChunk chunk{};
    CodeChunks_BeginImage();
    // Cleared before the search, so a file without a CODE chunk does not keep the range of an
    // earlier image.
    CodeChunks_SetCodeRange(nullptr, 0);
    // The first CODE chunk wins. A walk that breaks off is not reported here, since
    // GameFile_PreLoad walks the same bytes again and checks for failure.
    while (walker.Next(&chunk)) {
        if (chunk.tag == Chunk_Tag("CODE")) {
            CodeChunks_SetCodeRange(chunk.payload, chunk.length);
            return;
        }
    }
}

bool PreLoadChunk(const GameChunk& chunk, const uint8_t* image)
{
    if (chunk.tag == Chunk_Tag("VARI")) {
        DebugConsole->Output("VARI_Load()\n");
        return VARI_Load(chunk.payload, chunk.length, image);
    }
    if (chunk.tag == Chunk_Tag("EXTN")) {
        return ExtensionChunk_Load(chunk.payload, chunk.length, image);
    }
    if (chunk.tag == Chunk_Tag("STRG")) {
        return STRG_PreLoad(chunk.payload, chunk.length);
    }
    if (chunk.tag == Chunk_Tag("CODE")) {
        return CODE_PreLoad(chunk.payload, chunk.length);
    }
    if (IsHeaderTag(chunk.tag)) {
        return GameHeader_PreLoad(chunk.payload, chunk.length);
    }
    // Other tags pass without a look: their turn comes in DispatchChunk, which also rejects
    // unknown ones.
    return true;
}

bool DispatchChunk(const GameChunk& chunk, const uint8_t* image)
{
    // The header arrives under any of its three tags.
    const uint32_t tag = IsHeaderTag(chunk.tag) ? Chunk_Tag("GEN8") : chunk.tag;
    for (const ChunkRow& row : s_table.rows) {
        if (row.tag == tag) {
            // Read from left to right: a row without a loader marks a known chunk with nothing to
            // load and succeeds, a loader that returns true succeeds, and otherwise Damaged
            // reports the chunk and makes the result false.
            return row.loader == nullptr || row.loader(chunk.payload, chunk.length, image) || Damaged(chunk);
        }
    }
    // An unknown tag counts as a failure, so the load as a whole fails too.
    ErrorConsole->Output("unknown Chunk %s:%d\n", chunk.tagText, static_cast<int>(chunk.tag));
    return false;
}

// Empties every manager a game fills, then the code list (after the rooms and UI layers that name its
// blocks), and this file's own lists of the image's features and game-end codes.
void ResetManagers()
{
    for (ChunkStep reset : s_table.resets) {
        reset();
    }
    Code_FreeList();
    s_state.features.clear();
    s_state.endCodes = nullptr;
    s_state.endCodeCount = 0;
}

// A load that fails part way takes back what it made: whoever frees the image next finds nothing
// named into it (code blocks, scripts, timelines, texture records) and nothing of the half-read game
// is left to run at its end.
void ReleaseFailedLoad()
{
    ResetManagers();
    for (const ChunkStep unload : s_table.unloads) {
        unload();
    }
}

// The two words are matched with exact case and anything else is read as a number: "1" and "-2"
// are true, while "0" and text without leading digits are false.
bool ParseBool(const char* text)
{
    if (std::strcmp(text, "True") == 0) {
        return true;
    }
    if (std::strcmp(text, "False") == 0) {
        return false;
    }
    return std::atoi(text) != 0;
}

// Chooses the game file; false when none can be had (exit code 1 set).
bool ChooseFile(const KVCGameDescriptor& descriptor)
{
    const CommandLineSettings& command = CommandLine_Get();
    // An embedded game needs no path, so the command line and the file picker are passed over. The
    // placeholder path has no directory and no dot, so no options file or debug symbols are looked
    // for.
    if (descriptor.embeddedImage != nullptr) {
        s_state.path = "<embedded>";
        s_state.bundle = true;
        return true;
    }
    if (command.gameFile == nullptr || *command.gameFile == 0) {
        // Without a user interface there is nobody to ask, so a missing file name ends the start.
        if (command.headless) {
            GameEnd_SetExitCode(1);
            return false;
        }
        char* picked = Runner_PickGameFile();
        if (picked == nullptr) {
            GameEnd_SetExitCode(1);
            return false;
        }
        CommandLine_SetGameFile(picked);
        MEMORY_FREE(picked);
    }
    // Fetched again because the picked file may just have been set as the game file.
    const char* path = CommandLine_Get().gameFile;
    // The game's path sets the bundle directory only while there is none yet. This has to precede
    // the bundle lookup below.
    if (*LoadSave_GetBundleDirectory() == 0) {
        LoadSave_SetGamePath(path);
        DebugConsole->Output("####################\n####!!!!$$$$$$ pwd - %s\n####################\n", LoadSave_GetBundleDirectory());
    }
    char resolved[LOADSAVE_PATH_BUFFER] = {};
    // Remembered because ReadImage uses it to choose between the bundle reader and the save-file
    // reader. The resolved name is only for the log; reading goes by the path itself.
    s_state.bundle = LoadSave_BundleFileExists(path);
    if (s_state.bundle) {
        LoadSave_GetBundleFileName(resolved, sizeof resolved, path);
    } else {
        LoadSave_GetSaveFileName(resolved, sizeof resolved, path);
        DebugConsole->Output("not in bundle\n");
    }
    DebugConsole->Output("RunnerLoadGame() - %s\n", resolved);
    s_state.path = path;
    return true;
}

void LoadOptionsIni()
{
    // A forward slash takes precedence, and a backslash is looked for only when there is none.
    // "games/demo/data.bin" gives "games/demo/options.ini"; a bare file name has no cut, so no
    // options file is tried.
    const size_t cut = s_state.path.find_last_of('/') != std::string::npos ? s_state.path.find_last_of('/')
                                                                           : s_state.path.find_last_of('\\');
    if (cut != std::string::npos) {
        const std::string ini = s_state.path.substr(0, cut) + "/options.ini";
        DebugConsole->Output("KVW Game launching. Game file: %s\n", s_state.path.c_str());
        DebugConsole->Output("Checking if INIFile exists at %s\n", ini.c_str());
        if (LoadSave_BundleFileExists(ini.c_str())) {
            DebugConsole->Output("INIFile %s Exists, loading....\n", ini.c_str());
            // Owned by the state and deleted in GameFile_Unload.
            s_state.optionsIni = new IniFile(ini.c_str(), true, true);
        }
    }
    // Both calls are made even without an options file, with a null pointer, which
    // Runner_ReadIniOptions answers by changing nothing.
    Option_PreGraphicsInit(s_state.optionsIni);
    Runner_ReadIniOptions(s_state.optionsIni);
}

// Symbols are optional: a missing or damaged file does not stop the game from loading.
// "games/demo/data.bin" looks for "games/demo/data.kvdebug".
void LoadDebugSymbols()
{
    const size_t dot = s_state.path.find_last_of('.');
    if (dot == std::string::npos) {
        return;
    }
    const std::string name = s_state.path.substr(0, dot) + ".kvdebug";
    if (!LoadSave_BundleFileExists(name.c_str())) {
        return;
    }
    uint32_t size = 0;
    void* image = LoadSave_ReadBundleFile(name.c_str(), &size);
    if (image != nullptr && !DebugInfo_Load(static_cast<const uint8_t*>(image), size, true)) {
        ErrorConsole->Output("Debug symbols %s are damaged; loading without them\n", name.c_str());
    }
}

void ReadImage(const KVCGameDescriptor& descriptor)
{
    const int64_t start = Time_GetMicroseconds();
    if (descriptor.embeddedImage != nullptr) {
        // Patches run on the image: an embedded one may be read-only, so the loader works on a copy.
        auto* copy = static_cast<uint8_t*>(MEMORY_ALLOC(descriptor.embeddedSize + 1ull));
        std::memcpy(copy, descriptor.embeddedImage, descriptor.embeddedSize);
        GameFile_SetImage(copy, descriptor.embeddedSize, true);
    } else if (s_state.image != nullptr) {
        DebugConsole->Output("Loaded File %s(%d)\n", s_state.path.c_str(), static_cast<int>(s_state.size));
    } else {
        uint32_t size = 0;
        void* image = s_state.bundle ? LoadSave_ReadBundleFile(s_state.path.c_str(), &size)
                                     : LoadSave_ReadSaveFile(s_state.path.c_str(), &size);
        // On failure the image stays null, which is how RunnerLoadGame learns that there is no
        // game.
        if (image != nullptr) {
            GameFile_SetImage(static_cast<const uint8_t*>(image), size, true);
            DebugConsole->Output("Loaded File %s(%d)\n", s_state.path.c_str(), static_cast<int>(size));
        } else {
            ReleaseConsole->Output("FAILED to load File %s\n", s_state.path.c_str());
        }
    }
    ReleaseConsole->Output("Reading File %s took %d ms\n", s_state.path.c_str(),
                           static_cast<int>((Time_GetMicroseconds() - start) / MICROSECONDS_PER_MILLISECOND));
}

}  // namespace

void GameFile_SetChunkTable(const GameChunkTable& table)
{
    s_table = table;
}

const GameChunkTable& GameFile_GetChunkTable()
{
    return s_table;
}

bool GameFile_LoadFeatures(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("FEAT", payload, length);
    const DataWords names = chunk.List(0, "the feature list");
    // The list gets its full size before any name is read, so entries not reached yet are null.
    s_state.features.assign(names.count, nullptr);
    for (uint32_t k = 0; k < names.count && chunk.Ok(); ++k) {
        s_state.features[k] = chunk.Name(names[k], "a feature name");
    }
    // Reading stops at the first bad name; the list is then emptied so that no half-filled one is
    // left with null names.
    if (!chunk.Ok()) {
        s_state.features.clear();
    }
    return chunk.Ok();
}

bool GameFile_LoadGameEndCodes(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    DataReader chunk("TDEN", payload, length);
    const DataWords codes = chunk.List(0, "the game-end code list");
    // Keeps the words where the reader found them. If damage is reported during the main pass, the
    // failed load goes through ResetManagers, which clears pointer and count again.
    s_state.endCodes = codes.words;
    s_state.endCodeCount = static_cast<int32_t>(codes.count);
    return chunk.Ok();
}

// Finds and reads the game but does not parse its chunks; GameFile_PreLoad and then
// GameFile_LoadChunks do that.
bool RunnerLoadGame()
{
    const char* gameFile = CommandLine_Get().gameFile;
    DebugConsole->Output("RunnerLoadGame: %s\n", gameFile != nullptr ? gameFile : "");
    // Filled first, because both the choice of file and the reading depend on whether the
    // descriptor carries an embedded image.
    const KVCGameDescriptor& descriptor = GameDescriptor_Fill();
    if (!ChooseFile(descriptor)) {
        return false;
    }
    // Needs the path stored by ChooseFile, as do the debug symbols.
    LoadOptionsIni();
    LoadDebugSymbols();
    ReadImage(descriptor);
    if (s_state.image != nullptr) {
        return true;
    }
    const std::string message = "Unable to find game!!: " + s_state.path;
    // A headless run must not wait on a message box, so the text goes to the error console.
    if (CommandLine_Get().headless) {
        ErrorConsole->Output("%s\n", message.c_str());
    } else {
        Support_MessageBox(message.c_str());
    }
    GameEnd_SetExitCode(1);
    return false;
}

// A key that is absent leaves its setting unchanged.
void Runner_ReadIniOptions(const IniFile* ini)
{
    if (ini == nullptr) {
        return;
    }
    // The order fixes the index taken by GameFile_GetOrientation: 0 is landscape, 1 portrait, 2
    // and 3 their flipped forms.
    const char* keys[4] = {"OrientLandscape", "OrientPortrait", "OrientLandscapeFlipped", "OrientPortraitFlipped"};
    for (int i = 0; i < 4; ++i) {
        const char* value = ini->GetValueText("DEFAULT", keys[i]);
        if (value != nullptr) {
            s_state.orientations[i] = ParseBool(value);
        }
    }
    const char* debug = ini->GetValueText("DEFAULT", "Debug");
    if (debug != nullptr) {
        CommandLine_SetDebugOverlay(std::atoi(debug) != 0);
    }
    const char* trace = ini->GetValueText("DEFAULT", "Trace");
    if (trace != nullptr) {
        CommandLine_SetTrace(std::atoi(trace) != 0);
    }
}

bool GameFile_PreLoad(const uint8_t* image, uint64_t size)
{
    GameData_SetImage(image, static_cast<uint32_t>(size));
    // Too short for the outer header, so its length field at byte 4 cannot be read and the message
    // prints 0 in its place.
    if (image == nullptr || size < CHUNK_HEADER_SIZE) {
        ErrorConsole->Output("Error attempting to load wad file with unexpected size %d szFORM %d\n", static_cast<int>(size), 0);
        GameEnd_SetExitCode(1);
        return false;
    }
    if (!ChunkWalker::OuterLengthMatches(image, size)) {
        ErrorConsole->Output("Error attempting to load wad file with unexpected size %d szFORM %d\n",
                             static_cast<int>(size), static_cast<int>(Chunk_U32(image + 4)));
        GameEnd_SetExitCode(1);
        return false;
    }
    // Must run before the walk below: VARI may come before CODE in the file, and its variable
    // chains need the code range.
    LocateCode(image, size);
    ChunkWalker walker(image, size);
    GameChunk chunk{};
    bool ok = true;
    // Stops at the first damaged chunk, unlike the main pass, which goes on to report the others.
    // Chunks of length 0 are skipped as having nothing to read.
    while (ok && walker.Next(&chunk)) {
        if (chunk.length != 0 && !PreLoadChunk(chunk, image)) {
            ok = Damaged(chunk);
        }
    }
    // Without a header nothing is registered and no name can bind: the file is not a game.
    if (ok && !walker.Failed() && !GameHeader_Get().seen) {
        ErrorConsole->Output("The data file has no header chunk\n");
        ok = false;
    }
    if (!ok || walker.Failed()) {
        GameEnd_SetExitCode(1);
        return false;
    }
    return true;
}

// Main pass, run after GameFile_PreLoad: the choice of descriptor compares the code entries and
// the first binding starts from the variable counts, both of which must already be there.
bool GameFile_LoadChunks(const uint8_t* image, uint64_t size)
{
    DebugConsole->Output("initialise everything! %p, %u\n", static_cast<const void*>(image), static_cast<unsigned>(size));
    GameData_SetImage(image, static_cast<uint32_t>(size));
    ResetManagers();
    // Must come before the binding, which would otherwise apply a compiled game's counts and
    // tables to a file they were not made for.
    GameDescriptor_ChooseForFile();
    GameDescriptor_BindBeforeChunks(s_state.globalScope != nullptr);
    // Read after the binding, since the descriptor may have replaced the counts.
    const int32_t globals = Variable_GetGameGlobalCount();
    const int32_t instances = Variable_GetInstanceSlotCount();
    // One size has to serve both kinds of variable, so the larger count is taken: 40 globals and
    // 120 instance slots give 120.
    s_state.globalScope = Script_CreateGlobalScope(globals > instances ? globals : instances);
    if (image == nullptr) {
        return false;
    }
    // The shell hands the table over before any game loads.
    SUPPORT_ASSERT(!s_table.rows.empty());
    bool result = true;
    if (ChunkWalker::OuterLengthMatches(image, size)) {
        ChunkWalker walker(image, size);
        GameChunk chunk{};
        while (walker.Next(&chunk)) {
            DebugConsole->Output("Process Chunk: %s   %u  (%4.2fMB)\n", chunk.tagText, chunk.length,
                                 chunk.length * BYTES_TO_MEGABYTES);
            // A failure is noted but the walk goes on, so one run reports each chunk that fails.
            if (chunk.length != 0 && !DispatchChunk(chunk, image)) {
                result = false;
            }
        }
        // The loop ends in the same way for a broken chunk as for the end of the file, so the
        // walker has to be asked which it was.
        result = result && !walker.Failed();
    }
    // Runs even after a failed chunk, as does the binding below; what they make is taken back by
    // the release that follows.
    if (s_table.afterChunks != nullptr && !s_table.afterChunks()) {
        result = false;
    }
    GameDescriptor_BindAfterChunks();
    if (!result) {
        // The image itself stays installed; freeing it is left to GameFile_Unload.
        ReleaseFailedLoad();
    }
    return result;
}

void GameFile_Unload()
{
    if (s_state.ownedImage && s_state.image != nullptr) {
        MEMORY_FREE(const_cast<uint8_t*>(s_state.image));
        // A later image may be given the same address: it is a new image and gets patched.
        CodeChunks_ForgetPatchedImage();
    }
    delete s_state.optionsIni;
    // Forgetting the global scope matters for the next load: GameDescriptor_BindBeforeChunks then
    // accepts the global count of the new descriptor.
    s_state = GameFileState{};
    GameData_SetImage(nullptr, 0);
    GameData_SetStrings(nullptr, 0);
    CodeChunks_Reset();
    DebugInfo_Unload();
    GameDescriptor_Free();
    Language_Reset();
    // After a failed load these steps have already run once in ReleaseFailedLoad, so each must
    // cope with having nothing left to unload.
    for (const ChunkStep unload : s_table.unloads) {
        unload();
    }
    // The code list's blocks are named into the image, and their byte code lies in it.
    Code_FreeList();
    TagManager_Reset();
    GameHeader_Reset();
}

const uint8_t* GameFile_GetImage()
{
    return s_state.image;
}

uint32_t GameFile_GetSize()
{
    return s_state.size;
}

// Only records the image: one installed earlier is not freed. Passing owned as true hands the
// memory to GameFile_Unload, which releases it with MEMORY_FREE, so it must come from the matching
// allocator.
void GameFile_SetImage(const uint8_t* image, uint32_t size, bool owned)
{
    s_state.image = image;
    s_state.size = image != nullptr ? size : 0;
    s_state.ownedImage = owned;
}

// The pointer belongs to the stored path and does not outlive a change of it or GameFile_Unload.
const char* GameFile_GetPath()
{
    return s_state.path.c_str();
}

// Null when no options file was found; a pointer obtained here is dead after GameFile_Unload.
const IniFile* GameFile_GetOptionsIni()
{
    return s_state.optionsIni;
}

int32_t GameFile_GetFeatureCount()
{
    return static_cast<int32_t>(s_state.features.size());
}

const char* GameFile_GetFeature(int32_t index)
{
    // Null for an index outside the list; the negative test precedes the cast to an unsigned size.
    return index >= 0 && static_cast<size_t>(index) < s_state.features.size() ? s_state.features[static_cast<size_t>(index)]
                                                                              : nullptr;
}

int32_t GameFile_GetGameEndCount()
{
    return s_state.endCodeCount;
}

uint32_t GameFile_GetGameEndCode(int32_t index)
{
    // Codes are packed 4-byte words, so index 2 is read at byte 8. An index out of range gives 0.
    return index >= 0 && index < s_state.endCodeCount ? Chunk_U32(s_state.endCodes + 4ull * static_cast<uint32_t>(index)) : 0;
}

// Changes the count without touching the words. It is the sole upper bound GameFile_GetGameEndCode
// checks, so it must not exceed the number loaded; 0 makes the codes unreachable.
void GameFile_SetGameEndCount(int32_t count)
{
    s_state.endCodeCount = count;
}

bool GameFile_GetOrientation(int32_t which)
{
    // An index outside 0 to 3 answers false, the same as an orientation that is not enabled.
    return which >= 0 && which < 4 && s_state.orientations[which];
}
