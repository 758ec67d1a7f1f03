// Tests of the data file: header by version, chunk dispatch, code chains and remap, textures, options, languages, debug lines, damaged files.
#include "Files/AssetModel/Path/CPath.h"
#include "Files/Code/CCode.h"
#include "Files/Code/CodeEntryTable.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Language/Language.h"
#include "Files/Object/CObject.h"
#include "Files/Object/TimeLine.h"
#include "Files/Room/CRoom.h"
#include "Files/Room/Room.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptState.h"
#include "Files/Option/Options.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/DebugSymbols.h"
#include "Files/Runner/GameDescriptor.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Graphics/TextureChunks.h"
#include "Files/Support/Support_Time.h"
#include "Graphics_API/ImageFixtures.h"
#include "Harness/Assembler.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// Builds small data files with DataFileWriter, damages some of them, and checks what the two
// loading passes make of them. GameFile_PreLoad goes first and the main pass, GameFile_LoadChunks,
// follows if it succeeds; this pair of results records which pass turned a file down. Loading
// writes into the image, replacing chain links with ids and old opcodes with new ones, so tests
// compare bytes of the image as well as the loaded tables. What is loaded refers back to the
// image, which therefore has to outlive it. The runner's tables are global, so the Load helper
// resets them first.
struct LoadResult {
    bool preLoad;
    bool mainPass;
};

// Holds what the tests share: a capture of script errors, which TearDown turns into test failures,
// and helpers that load an image or run one of its code entries. Code can be run only while the
// image it was loaded from is alive.
class GameFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        GC_GetState().threaded = false;
        VM_Init();
        CommandLine_Reset();
        Reset();
        // As the start-up of a run: the built-ins are there before a game loads.
        Function_FreeAll();
        // Runs after the registry was emptied, so each test starts from one fresh registration,
        // and a name such as debug_get_callstack can be resolved during a load.
        InitTDLFunctions();
    }
    void TearDown() override
    {
        Reset();
        Function_FreeAll();
        // No test has to look at m_errors itself: a script error captured in the test body makes
        // it fail here.
        for (const std::string& error : m_errors.Errors()) {
            ADD_FAILURE() << "script error: " << error;
        }
    }

    static void Reset()
    {
        Run_ResetForTests();
        GR_Texture_FreeAll();
    }

    // Pre-scan and main pass over an image the test keeps.
    LoadResult Load(std::vector<uint8_t>& image)
    {
        Reset();
        m_image = &image;
        // mainPass stays false when the pre-scan fails, so a true mainPass proves that both passes
        // succeeded.
        LoadResult result{GameFile_PreLoad(image.data(), image.size()), false};
        if (result.preLoad) {
            result.mainPass = GameFile_LoadChunks(image.data(), image.size());
        }
        return result;
    }

    // Runs code id through the interpreter with the global scope as self and gives its result.
    RValue Run(uint32_t codeId)
    {
        // The block is built after the load, because its constructor looks the entry up by id in
        // the loaded code tables.
        CCode code(codeId, 0);
        RValue result = RValue_MakeUnset();
        VM_Execute(&code, g_pGlobalObject, g_pGlobalObject, &result, nullptr, 0, nullptr);
        return result;
    }

    std::vector<uint8_t>* m_image = nullptr;
    ScriptErrorCapture m_errors;
};

// Gives the fields distinctive values, so a field read from the wrong place shows up as a
// mismatch. The room order is unsorted for the same reason.
DataFileHeader Header(uint8_t version)
{
    DataFileHeader header;
    header.version = version;
    header.gameName = "Fixture";
    header.configName = "Release";
    header.gameId = 77;
    header.guid[0] = 1;
    header.guid[3] = 4;
    header.lastInstanceId = 100123;
    header.lastTileId = 10000456;
    header.width = 321;
    header.height = 123;
    header.flags = 0x41;
    header.displayName = "Shown";
    header.functionMask = 0x4;
    header.roomOrder = {3, 1, 2};
    header.gameSpeed = 30.0f;
    return header;
}

// ---- Header ----

struct HeaderCase {
    // The four flags below tell which groups of fields a header of this version carries; a group
    // it lacks must come out as its default.
    uint8_t version;
    const char* tag;
    bool window;
    bool display;
    bool mask;
    bool speed;
};

TEST_F(GameFileTest, HeaderFieldsLandByVersion)
{
    // The window size and flags come in at version 8, the display name at 10, the function mask at
    // 12 and the speed at 14. GEN7, GEN8 and GENL are all accepted as the header's tag.
    const HeaderCase cases[] = {
        {7, "GEN7", false, false, false, false}, {8, "GEN8", true, false, false, false},
        {9, "GENL", true, false, false, false},  {10, "GEN8", true, true, false, false},
        {11, "GEN8", true, true, false, false},  {12, "GEN8", true, true, true, false},
        {13, "GEN8", true, true, true, false},   {14, "GEN8", true, true, true, true},
        {17, "GEN8", true, true, true, true},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version));
        DataFileWriter writer;
        DataFileHeader header = Header(c.version);
        std::strcpy(header.tag, c.tag);
        writer.AddHeader(header);
        std::vector<uint8_t> image = writer.Finish();
        LoadResult result = Load(image);
        ASSERT_TRUE(result.preLoad && result.mainPass);
        const GameHeaderState& h = GameHeader_Get();
        EXPECT_EQ(h.version, c.version);
        EXPECT_STREQ(h.gameName, "Fixture");
        EXPECT_STREQ(h.configName, "Release");
        EXPECT_EQ(h.gameId, 77u);
        EXPECT_EQ(h.guid[3], 4u);
        EXPECT_EQ(h.lastInstanceId, 100123u);
        EXPECT_EQ(h.width, c.window ? 321u : GAMEHEADER_DEFAULT_WIDTH);
        EXPECT_EQ(h.flags, c.window ? 0x41u : GAMEHEADER_DEFAULT_FLAGS);
        EXPECT_STREQ(h.displayName, c.display ? "Shown" : nullptr);
        // A header without a mask yields a value with all 64 bits set.
        EXPECT_EQ(h.functionMask, c.mask ? 0x4u : ~0ull);
        EXPECT_EQ(h.gameSpeed, c.speed ? 30.0 : 0.0);
        ASSERT_EQ(h.roomCount, 3u);
        EXPECT_EQ(h.roomOrder[0], 3u);
        EXPECT_EQ(h.roomOrder[2], 2u);
        // Version 15 is the first of the new format; CodeImage relies on this by writing 15 or 14.
        EXPECT_EQ(h.newFormat, c.version >= 15);
    }
}

TEST_F(GameFileTest, HeaderEdgeCases)
{
    // No configuration name gives "Default"; -inawindow clears the fullscreen bit; a NaN or negative
    // speed counts as none.
    for (float speed : {std::nanf(""), -5.0f, INFINITY}) {
        DataFileWriter writer;
        DataFileHeader header = Header(15);
        header.configName.clear();
        header.gameSpeed = speed;
        writer.AddHeader(header);
        std::vector<uint8_t> image = writer.Finish();
        // Has to come before Load, as the bit is already cleared in the stored header when the
        // load returns.
        Runner_ParseCommandLine("runner.exe -inawindow");
        ASSERT_TRUE(Load(image).mainPass);
        EXPECT_STREQ(GameHeader_Get().configName, "Default");
        EXPECT_EQ(GameHeader_Get().flags & GAMEHEADER_FLAG_FULLSCREEN, 0u);
        // Infinity, the third speed tried, counts as none too.
        EXPECT_EQ(GameHeader_Get().gameSpeed, 0.0);
    }
    // A file without a header is no game.
    DataFileWriter headless;
    headless.AddFeatures({"f"});
    std::vector<uint8_t> noHeader = headless.Finish();
    EXPECT_FALSE(Load(noHeader).preLoad);
}

TEST_F(GameFileTest, AHeaderEndingBeforeItsVersionsFieldsFailsTheLoad)
{
    // (version, payload bytes kept of the written header, loads): the room order lies at 128 from
    // version 14 (speed 40 bytes after the list), at 124 in version 13, which has no speed.
    struct Case {
        uint8_t version;
        uint32_t kept;
        bool loads;
    };
    // A room count word and three room numbers: 16 bytes.
    const uint32_t orderOf3 = 4 + 3 * 4;
    // For version 15 the last word needed is the speed, ending at 128 + 16 + 40 + 4 = 188, so 187
    // bytes fail and 188 load. Version 13 has no speed and is complete at 124 + 16 = 140.
    const Case cases[] = {
        {15, 4, false},
        {15, 128, false},
        {15, 128 + orderOf3 - 1, false},
        {15, 128 + orderOf3 + 40 + 3, false},
        {15, 128 + orderOf3 + 40 + 4, true},
        {13, 124 + orderOf3 - 4, false},
        {13, 124 + orderOf3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version) << ", " << c.kept << " bytes");
        DataFileWriter full;
        full.AddHeader(Header(c.version));
        std::vector<uint8_t> written = full.Finish();
        // A chunk opens with a 4-byte tag and a 4-byte length; the payload follows.
        const uint32_t payload = DataFile_FindChunk(written, "GEN8") + 8;
        ASSERT_LE(payload + c.kept, written.size());
        // The same header cut to its first kept bytes; its text references (into the written image)
        // become 0, no text.
        std::vector<uint8_t> cut(written.begin() + payload, written.begin() + payload + c.kept);
        // A reference is cleared only when its whole word was kept, otherwise the write would run
        // past the shortened copy.
        for (uint32_t text : {8u, 40u, 100u}) {
            if (text + 4 <= c.kept) {
                DataFile_WriteU32(cut, text, 0);
            }
        }
        DataFileWriter writer;
        writer.Add("GEN8").Bytes(cut.data(), cut.size());
        std::vector<uint8_t> image = writer.Finish();
        LoadResult result = Load(image);
        // Even 4 bytes of header satisfy the pre-scan; the missing fields are noticed by the main
        // pass.
        EXPECT_TRUE(result.preLoad);
        EXPECT_EQ(result.mainPass, c.loads);
        // A refused header leaves no room order behind, even when the list itself was complete, as
        // in the case of 187 bytes.
        EXPECT_EQ(GameHeader_Get().roomCount, c.loads ? 3u : 0u);
    }
}

// ---- Container and dispatch ----

TEST_F(GameFileTest, ChunkDispatchSkipsEmptyChunksAndReportsUnknownTags)
{
    DataFileWriter writer;
    writer.AddHeader(Header(15));
    writer.Add("ZZZZ");  // length 0: skipped silently
    writer.Add("HELP").U32(1);
    std::vector<uint8_t> fine = writer.Finish();
    EXPECT_TRUE(Load(fine).mainPass);

    DataFileWriter bad;
    bad.AddHeader(Header(15));
    bad.Add("QQQ1").U32(1);
    bad.Add("QQQ2").U32(2);
    // A feature list whose name lies outside the image: its loader reports it when it is reached.
    bad.Add("FEAT").U32(1).U32(0x7FFFFFF0);
    std::vector<uint8_t> unknown = bad.Finish();
    ConsoleCapture errors(&ErrorConsole);
    LoadResult result = Load(unknown);
    // The pre-scan lets unknown tags pass, so it is the main pass that fails the load over them.
    EXPECT_TRUE(result.preLoad);
    EXPECT_FALSE(result.mainPass);
    // Both unknown tags are named, and the chunk after them is still handed to its loader.
    EXPECT_TRUE(errors.Contains("unknown Chunk QQQ1:"));
    EXPECT_TRUE(errors.Contains("unknown Chunk QQQ2:"));
    EXPECT_TRUE(errors.Contains("Chunk FEAT at offset"));
}

TEST_F(GameFileTest, PathsLoadWithTheGameAndGoWhenItIsUnloaded)
{
    DataFileWriter writer;
    writer.AddHeader(Header(15));
    DataFilePath empty;
    empty.present = false;
    // The path is closed: from (0, 0) to (40, 30) is 50, and the way back makes the 100 expected
    // below.
    writer.AddPaths({empty, DataFilePath{true, "pth_patrol", 0, 1, 4, {{0, 0, 100}, {40, 30, 100}}}});
    std::vector<uint8_t> image = writer.Finish();
    ASSERT_TRUE(Load(image).mainPass);
    EXPECT_EQ(Path_Count(), 2);
    // The absent path keeps index 0, so this one is found at 1.
    EXPECT_EQ(Path_Find("pth_patrol"), 1);
    EXPECT_FLOAT_EQ(Path_Get(1)->GetLength(), 100.0f);
    GameFile_Unload();
    EXPECT_EQ(Path_Count(), 0);
}

TEST_F(GameFileTest, DamagedContainersFailCleanly)
{
    // Five bytes are fewer than the 8 of tag and length that open the file.
    std::vector<uint8_t> tiny = {'F', 'O', 'R', 'M', 0};
    EXPECT_FALSE(Load(tiny).preLoad);

    DataFileWriter writer;
    writer.AddHeader(Header(15));
    std::vector<uint8_t> image = writer.Finish();
    std::vector<uint8_t> wrongLength = image;
    // The word at 4 has to equal the number of bytes after the first 8, which 3 does not.
    DataFile_WriteU32(wrongLength, 4, 3);
    EXPECT_FALSE(Load(wrongLength).preLoad);
    // The main pass alone on a mismatched image processes nothing and succeeds.
    EXPECT_TRUE(GameFile_LoadChunks(wrongLength.data(), wrongLength.size()));

    // A chunk whose length runs past the end.
    DataFileWriter past;
    past.AddHeader(Header(15));
    // Added to the chunk's position in 32 bits, this length would wrap round and seem to end
    // inside the file.
    past.AddWithLength("OPTN", 0xFFFFFFF0u).U32(0);
    std::vector<uint8_t> pastEnd = past.Finish();
    EXPECT_FALSE(Load(pastEnd).preLoad);

    // A name reference outside the image, and one with no NUL before the end.
    std::vector<uint8_t> outside = image;
    const uint32_t header = DataFile_FindChunk(outside, "GEN8") + 8;
    // The word 40 bytes into the header is a text reference that the pre-scan already follows, so
    // this file and the next fail there and not in the main pass.
    DataFile_WriteU32(outside, header + 40, static_cast<uint32_t>(outside.size() + 100));
    EXPECT_FALSE(Load(outside).preLoad);
    std::vector<uint8_t> unterminated = image;
    // The reference is pointed at this last byte, so the text would start with x and reach the end
    // without a NUL.
    unterminated.back() = 'x';
    DataFile_WriteU32(unterminated, header + 40, static_cast<uint32_t>(unterminated.size() - 1));
    EXPECT_FALSE(Load(unterminated).preLoad);
}

TEST_F(GameFileTest, CountsLargerThanTheirPayloadFailTheLoad)
{
    const char* tags[] = {"FEAT", "TDEN", "TXTR", "TPAG", "GLOB", "FUNC", "CODE",
                          "STRG", "SCPT", "TMLN", "OBJT", "ROOM", "SHDR"};
    for (const char* tag : tags) {
        SCOPED_TRACE(tag);
        DataFileWriter writer;
        writer.AddHeader(Header(15));
        // 0x40000000 entries of 4 bytes make 2^32 bytes, which is 0 in 32 bits; a size worked out
        // that way would seem to fit the payload.
        writer.Add(tag).U32(0x40000000).U32(0);
        std::vector<uint8_t> image = writer.Finish();
        LoadResult result = Load(image);
        // Either pass may be the one to refuse the count; the test leaves open which.
        EXPECT_FALSE(result.preLoad && result.mainPass);
    }
}

// ---- Variables, functions and code ----

// A game whose every code-making chunk makes a block from code entry 0 or 1: a global script, a
// script, an object event, a timeline moment, a room's creation code and an instance's, with its
// feature and game-end lists.
void AddCodedChunks(DataFileWriter& writer)
{
    writer.AddHeader(Header(15));
    writer.SetCode({Asm_DataFileCode("a", "push.d 1\nret.v"), Asm_DataFileCode("b", "push.d 2\nret.v")}, true);
    writer.AddCode();
    writer.AddVariables(1, 2, 0);
    writer.AddFunctions();
    writer.AddGlobalScripts({0});
    writer.AddScripts({DataFileScript{"scr", 1, false, true}});
    DataFileObject object;
    object.name = "o";
    object.events = {{DataFileEvent{0, 0}}};
    writer.AddObjects({object}, 15);
    writer.AddTimeLines({DataFileTimeLine{true, "tl", {DataFileMoment{3, 1}}}});
    DataFileRoom room;
    room.name = "rm";
    room.creationCode = 1;
    DataFileRoomInstance instance;
    instance.creationCode = 0;
    room.instances = {instance};
    // The creation order lists instances by id, so it repeats the id of the instance just added.
    room.creationOrder = {instance.id};
    writer.AddRooms({room});
    writer.AddFeatures({"f"});
    writer.AddGameEndCodes({0});
}

struct FailedLoadCase {
    const char* what;
    // Appends the damage after the sound chunks, so the tables are already filled when the load
    // fails. The captureless lambdas below convert to this plain function pointer.
    void (*spoil)(DataFileWriter& writer);
};

TEST_F(GameFileTest, AFailedLoadTakesBackEverythingItMadeFromTheImage)
{
    const FailedLoadCase cases[] = {
        {"an unknown chunk at the end", [](DataFileWriter& w) { w.Add("QQQ1").U32(1); }},
        // A second timeline chunk whose count runs past its payload.
        {"a damaged chunk at the end", [](DataFileWriter& w) { w.Add("TMLN").U32(5); }},
    };
    for (const FailedLoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileWriter writer;
        AddCodedChunks(writer);
        c.spoil(writer);
        std::vector<uint8_t> image = writer.Finish();
        const LoadResult result = Load(image);
        // A file refused by the pre-scan would never have filled the tables, and finding them
        // empty would prove nothing.
        ASSERT_TRUE(result.preLoad);
        EXPECT_FALSE(result.mainPass);
        // Whoever frees the image next finds nothing named into it, and nothing is left to run.
        EXPECT_EQ(Code_GetChainCount(), 0);
        EXPECT_EQ(Code_GetCount(), 0);
        EXPECT_EQ(Script_Count(), 0);
        EXPECT_EQ(Script_State().globalCount, 0);
        EXPECT_EQ(Object_Find(0), nullptr);
        EXPECT_EQ(TimeLine_Count(), 0);
        EXPECT_EQ(Room_Count(), 0);
        EXPECT_EQ(GameFile_GetFeatureCount(), 0);
        EXPECT_EQ(GameFile_GetGameEndCount(), 0);
    }
}

TEST_F(GameFileTest, EveryCodeBlockGoesWithTheGameAndASecondLoadStartsFromNone)
{
    DataFileWriter writer;
    AddCodedChunks(writer);
    // Kept as written, because loading patches the copy it is given.
    const std::vector<uint8_t> file = writer.Finish();
    std::vector<uint8_t> image = file;
    ASSERT_TRUE(Load(image).mainPass);
    const int32_t blocks = Code_GetChainCount();
    ASSERT_GT(blocks, 0);
    ASSERT_NE(Room_Get(0), nullptr);
    ASSERT_NE(Room_Get(0)->creationCode, nullptr);
    EXPECT_EQ(Room_Get(0)->creationCode->index, 1);

    // Loaded again in the same process from the file read anew (as after a restart): the first
    // load's blocks are gone.
    std::vector<uint8_t> again = file;
    // Load() would reset the tables itself. Calling the two passes directly shows that loading
    // alone drops the first game's blocks, which would otherwise be counted on top of the new
    // ones.
    ASSERT_TRUE(GameFile_PreLoad(again.data(), again.size()));
    ASSERT_TRUE(GameFile_LoadChunks(again.data(), again.size()));
    EXPECT_EQ(Code_GetChainCount(), blocks);

    // Released as the program's end releases it: no block outlives the image it is named into.
    Room_Free();
    Script_Free();
    TimeLine_Free();
    GameFile_Unload();
    Object_Free();
    // Rooms, scripts, timelines and objects are each freed above because each holds blocks of its
    // own; the count reaches 0 only when the last of them has let go.
    EXPECT_EQ(Code_GetChainCount(), 0);
}

// Stores 6 in a global and returns it. The second snippet sets another global to 1 before reading
// score, so mixing up the two ids would return 1 instead of 6.
const char* const kSetScore = "push.d 6\npop.v.d global @score\npush.v global @score\nret.v";
const char* const kReadScore = "push.d 1\npop.v.d global @lives\npush.v global @score\nret.v";

// Writes a file with code, variable and function chunks, as version 15 or 14. With reverse, a
// name's chain of uses is linked from later to earlier ones. The writer is passed in so that the
// caller can ask it afterwards where a name is used.
std::vector<uint8_t> CodeImage(bool newFormat, bool reverse, DataFileWriter& writer, const std::vector<DataFileCode>& code)
{
    writer.AddHeader(Header(newFormat ? 15 : 14));
    writer.SetCode(code, newFormat, reverse);
    writer.AddCode();
    writer.AddVariables(2, 4, 1);
    writer.AddFunctions();
    return writer.Finish();
}

TEST_F(GameFileTest, VariableChainsBindEveryUseInBothFormatsAndDirections)
{
    for (bool newFormat : {true, false}) {
        for (bool reverse : {false, true}) {
            SCOPED_TRACE(testing::Message() << "new " << newFormat << " reverse " << reverse);
            DataFileWriter writer;
            std::vector<uint8_t> image =
                CodeImage(newFormat, reverse, writer, {Asm_DataFileCode("set", kSetScore), Asm_DataFileCode("read", kReadScore)});
            ASSERT_TRUE(Load(image).mainPass);
            const int32_t score = newFormat ? Code_Variable_Find("score") : Code_Variable_ResolveLegacy("score");
            // Ids of named variables start at 100000; the descriptor test below shows the same
            // with 100007 for index 7.
            ASSERT_GE(score, 100000);
            for (uint32_t use : writer.Occurrences("score", false)) {
                // The operand word follows the instruction word. The id is compared in its low 27
                // bits, and the upper five are masked off because they are not part of it.
                EXPECT_EQ(DataFile_ReadU32(image, use + 4) & 0x07FFFFFF, static_cast<uint32_t>(score));
            }
            if (!newFormat) {
                continue;  // the old opcodes are remapped: this code is not old code
            }
            RValue result = Run(0);
            EXPECT_EQ(result.real, 6.0);
            // Reads what the first run stored, so the order of the two runs matters.
            RValue again = Run(1);
            EXPECT_EQ(again.real, 6.0);
        }
    }
}

TEST_F(GameFileTest, VariableChainDistanceIsASignedWordField)
{
    // A use whose distance is the two's complement of 16 leads 16 bytes back.
    DataFileWriter writer;
    // The pushes take 8 bytes each, which puts the two uses of v 16 bytes apart with w between
    // them.
    std::vector<uint8_t> image = CodeImage(true, true, writer,
                                           {Asm_DataFileCode("a", "push.v global @v\npush.v global @w\npush.v global @v\nret.v")});
    const std::vector<uint32_t> uses = writer.Occurrences("v", false);
    ASSERT_EQ(uses.size(), 2u);
    // A difference of -16 kept in 28 bits reads 0x0FFFFFF0, so the sign has to be extended before
    // it is added to a position.
    EXPECT_EQ(DataFile_ReadU32(image, uses[0] + 4) & 0x0FFFFFFF, (uses[1] - uses[0]) & 0x0FFFFFFF);
    ASSERT_TRUE(Load(image).mainPass);
    // This use is reached only through the link, so its id shows that the step was taken.
    EXPECT_EQ(DataFile_ReadU32(image, uses[1] + 4) & 0x07FFFFFF, static_cast<uint32_t>(Code_Variable_Find("v")));
}

TEST_F(GameFileTest, FunctionChainsPatchCallsAndValuePushes)
{
    for (bool newFormat : {true, false}) {
        SCOPED_TRACE(newFormat);
        DataFileWriter writer;
        std::vector<uint8_t> image = CodeImage(newFormat, false, writer,
                                               {Asm_DataFileCode("f", "call.i @debug_get_callstack 1\npushref @debug_get_callstack\ncall.i @debug_get_callstack 1\nret.v")});
        ASSERT_TRUE(Load(image).mainPass);
        int32_t id = -1;
        ASSERT_TRUE(Function_Find("debug_get_callstack", &id));
        const std::vector<uint32_t> uses = writer.Occurrences("debug_get_callstack", true);
        ASSERT_EQ(uses.size(), 3u);
        // A call keeps the plain id in its operand.
        EXPECT_EQ(DataFile_ReadU32(image, uses[0] + 4), static_cast<uint32_t>(id));
        // Only the new format marks a pushed function: the id is combined with 0x05000000, while
        // the old format stores the bare id.
        EXPECT_EQ(DataFile_ReadU32(image, uses[1] + 4), newFormat ? (static_cast<uint32_t>(id) | 0x05000000u) : static_cast<uint32_t>(id));
        // The id overwrites the link in the same word, so the link to the next use has to be read
        // before the word is patched. This third use proves that the chain went on past the marked
        // one.
        EXPECT_EQ(DataFile_ReadU32(image, uses[2] + 4), static_cast<uint32_t>(id));
    }
    // A name nothing has fails the load with exit code 1.
    DataFileWriter writer;
    std::vector<uint8_t> image = CodeImage(true, false, writer, {Asm_DataFileCode("f", "call.i @no_such_function 0\nret.v")});
    EXPECT_FALSE(Load(image).mainPass);
}

TEST_F(GameFileTest, ChainsLeavingTheByteCodeOrCirclingFailCleanly)
{
    DataFileWriter writer;
    std::vector<uint8_t> image = CodeImage(true, false, writer, {Asm_DataFileCode("set", kSetScore)});
    const std::vector<uint32_t> uses = writer.Occurrences("score", false);
    // Point the first use's link far outside, then at itself with a count larger than the code.
    std::vector<uint8_t> out = image;
    // The top four bits are kept and the 28-bit link becomes 0x07FFFFF0. Its sign bit is clear, so
    // it leads far forward, past the end of the code.
    DataFile_WriteU32(out, uses[0] + 4, (DataFile_ReadU32(out, uses[0] + 4) & 0xF0000000u) | 0x07FFFFF0u);
    EXPECT_FALSE(Load(out).preLoad);
    std::vector<uint8_t> circle = image;
    // A distance of 0 leads back to the same use.
    DataFile_WriteU32(circle, uses[0] + 4, DataFile_ReadU32(circle, uses[0] + 4) & 0xF0000000u);
    const uint32_t vari = DataFile_FindChunk(circle, "VARI") + 8;
    // Passes over the three words that open the payload and 12 bytes of the first record to reach
    // its count of uses. With 0x10000 uses claimed, a walk bounded by the count alone would visit
    // the same word that many times.
    DataFile_WriteU32(circle, vari + 12 + 12, 0x10000);
    EXPECT_FALSE(Load(circle).preLoad);
}

TEST_F(GameFileTest, PatchesRunOncePerImage)
{
    DataFileWriter writer;
    std::vector<uint8_t> image = CodeImage(true, false, writer, {Asm_DataFileCode("set", kSetScore)});
    ASSERT_TRUE(Load(image).mainPass);
    // A second load of the same, already patched image (a restart) keeps the ids and runs.
    Code_FreeList();
    GameFile_Unload();
    // The operands now hold ids where links stood, so walking the chains again would take ids for
    // distances.
    ASSERT_TRUE(GameFile_PreLoad(image.data(), image.size()));
    ASSERT_TRUE(GameFile_LoadChunks(image.data(), image.size()));
    EXPECT_EQ(Run(0).real, 6.0);
}

TEST_F(GameFileTest, OldOpcodesAreRemappedOnce)
{
    struct RemapCase {
        uint32_t word;
        uint32_t expected;
    };
    // The opcode sits in the top byte. Opcode 19 becomes 0x15 and its compare kind 3 goes into
    // bits 8 to 15, giving 0x15000300; 31 keeps its value.
    const RemapCase cases[] = {
        {0x01000000, 0x05000000},  // 1 -> 0x05
        {0x13000000, 0x15000300},  // 19: compare with kind 3
        {0x1F000000, 0x1F000000},  // 31 -> 0x1F
        {0x17000000, 0x16000000},  // 23 -> 0x16
    };
    for (const RemapCase& c : cases) {
        DataFileWriter writer;
        DataFileCode code;
        code.name = "old";
        // Listed twice: rewritten once.
        code.words = {c.word};
        std::vector<uint8_t> image = CodeImage(false, false, writer, {code});
        const uint32_t codeChunk = DataFile_FindChunk(image, "CODE") + 8;
        DataFile_WriteU32(image, codeChunk, 1);
        ASSERT_TRUE(Load(image).mainPass);
        EXPECT_EQ(DataFile_ReadU32(image, writer.LabelOffset(DataFileWriter::CodeWordsLabel(0))), c.expected);
    }
    // An operand flag whose operand would run past the entry stops the walk inside it.
    DataFileWriter writer;
    DataFileCode code;
    code.name = "old";
    // Bit 30 of the first word announces an operand.
    code.words = {0x41000000, 0x01000000};  // type 0 wants 8 operand bytes, only 4 remain
    std::vector<uint8_t> image = CodeImage(false, false, writer, {code, Asm_DataFileCode("next", "")});
    ASSERT_TRUE(Load(image).mainPass);
    const uint32_t words = writer.LabelOffset(DataFileWriter::CodeWordsLabel(0));
    // Walked as an instruction, this word would have become 0x05000000.
    EXPECT_EQ(DataFile_ReadU32(image, words + 4), 0x01000000u);
}

TEST_F(GameFileTest, OldOperandsAreSizedByTheFirstTypeAsTheInterpreterSizesThem)
{
    // The operand word has bit 30 set: walked as an instruction it would be rewritten and its own
    // operand would hide the instructions after it.
    constexpr uint32_t kOperand = 0x4C000000;
    struct OperandCase {
        const char* name;
        uint32_t word;
        uint32_t expected;
    };
    // Bits 16 to 19 give the first type and bits 20 to 23 the second, so the 0x25 of the first row
    // means 5 and 2. Both rows expect an operand of one word.
    const OperandCase cases[] = {
        {"pop.v.i", 0x41250000, 0x45250000},  // first type 5 (variable), second 2
        {"type 7", 0x41070000, 0x45070000},
    };
    for (const OperandCase& c : cases) {
        SCOPED_TRACE(c.name);
        DataFileWriter writer;
        DataFileCode code;
        code.name = "old";
        // One instruction with its operand, then two plain instructions that reveal where the walk
        // resumed.
        code.words = {c.word, kOperand, 0x13000000, 0x17000000};
        std::vector<uint8_t> image = CodeImage(false, false, writer, {code});
        ASSERT_TRUE(Load(image).mainPass);
        const uint32_t words = writer.LabelOffset(DataFileWriter::CodeWordsLabel(0));
        EXPECT_EQ(DataFile_ReadU32(image, words), c.expected);
        EXPECT_EQ(DataFile_ReadU32(image, words + 4), kOperand);
        // Taking the operand for 8 bytes would skip this word and leave 0x13000000; taking it for
        // none would rewrite the operand above.
        EXPECT_EQ(DataFile_ReadU32(image, words + 8), 0x15000300u);
        EXPECT_EQ(DataFile_ReadU32(image, words + 12), 0x16000000u);
    }
}

TEST_F(GameFileTest, CodeEntriesOutsideTheImageFailAndSharedBlocksStartAtTheirOffset)
{
    DataFileWriter writer;
    DataFileCode shared = Asm_DataFileCode("child", "");
    shared.sharedWith = 0;
    // push.d takes 4 + 8 bytes and conv and ret 4 each, so the parent's second push begins at byte
    // 20.
    shared.sharedOffset = 20;
    std::vector<uint8_t> image =
        CodeImage(true, false, writer, {Asm_DataFileCode("parent", "push.d 1\nconv.d.v\nret.v\npush.d 2\nconv.d.v\nret.v"), shared});
    ASSERT_TRUE(Load(image).mainPass);
    // Both entries name the same words; codeOffset tells where the child begins in them.
    EXPECT_EQ(CodeEntry_Get(1)->words, CodeEntry_Get(0)->words);
    EXPECT_EQ(CodeEntry_Get(1)->codeOffset, 20);
    // 2 and not 1, so execution began at the offset rather than at the start of the block.
    EXPECT_EQ(Run(1).real, 2.0);

    std::vector<uint8_t> bad = image;
    const uint32_t entry = writer.LabelOffset(DataFileWriter::CodeLabel(0));
    // Makes the entry claim far more than the image holds, which the main pass refuses.
    DataFile_WriteU32(bad, entry + 4, 0x7FFFFFFF);
    EXPECT_FALSE(Load(bad).mainPass);
}

// ---- Native descriptor ----

KVCNameRef g_globalRef{"native_global", 0};
// Brings its id along: 100007 stands for index 7, since these ids count from 100000.
KVCNameRef g_userRef{"native_user", 100007};
// The -5 has to be overwritten with the registered function's id.
KVCNameRef g_functionRef{"debug_get_callstack", -5};
// Both reference lists are ended by a null pointer.
KVCNameRef* g_variableRefs[] = {&g_globalRef, &g_userRef, nullptr};
KVCNameRef* g_functionRefs[] = {&g_functionRef, nullptr};
// The name has to match the code entry that the test below writes.
KVCScriptEntry g_scripts[] = {{"tdl_Script_one", nullptr, nullptr}};

void FillFake(KVCGameDescriptor* d)
{
    d->globalCount = 1;
    // Lower than the 8 places that index 7 needs, so the user globals cannot be sized by this
    // count alone.
    d->instanceCount = 3;
    d->scriptCount = 1;
    d->variableRefs = g_variableRefs;
    d->functionRefs = g_functionRefs;
    d->scripts = g_scripts;
}

TEST_F(GameFileTest, DescriptorBindsNamesAndSelectsNativeCode)
{
    DataFileWriter writer;
    writer.AddHeader(Header(15));
    // The descriptor binds only to a file whose code entries are its script table's rows.
    writer.SetCode({Asm_DataFileCode("tdl_Script_one", "exit.i")}, true);
    writer.AddCode();
    std::vector<uint8_t> image = writer.Finish();
    // Done by hand and not through Load, whose reset would come between filling the descriptor and
    // the two passes.
    Reset();
    GameDescriptor_SetFiller(FillFake);
    GameDescriptor_Fill();
    ASSERT_TRUE(GameFile_PreLoad(image.data(), image.size()));
    ASSERT_TRUE(GameFile_LoadChunks(image.data(), image.size()));
    EXPECT_EQ(Code_GetGameMode(), CodeGameMode::Native);
    // The id was 0 in the reference and is assigned during the load.
    EXPECT_GE(g_globalRef.id, 100000);
    int32_t id = -1;
    Function_Find("debug_get_callstack", &id);
    EXPECT_EQ(g_functionRef.id, id);
    // Id 100007 lands at index 7 although the instance count said 3.
    EXPECT_STREQ(GameDescriptor_GetUserGlobalName(7), "native_user");
    // The highest index is 7, so the count is 8 although only one user global is named.
    EXPECT_EQ(GameDescriptor_GetUserGlobalCount(), 8);
    // A code id at or above the script count binds nothing.
    CCode beyond(5, 0);
    EXPECT_EQ(beyond.nativeEntry, nullptr);
}

// ---- Textures ----

TEST_F(GameFileTest, TexturePagesRewriteEntriesOnceInEitherOrder)
{
    for (bool tpagFirst : {true, false}) {
        SCOPED_TRACE(tpagFirst);
        DataFileWriter writer;
        writer.AddHeader(Header(15));
        DataFileTPageEntry first;
        // Value 10 of an entry is its page number, stored as 16 bits at byte 20.
        first.values[10] = 1;
        DataFileTPageEntry bad;
        // The file has pages 0 to 2, so 3 names none.
        bad.values[10] = 3;
        DataFilePage placeholder;
        placeholder.width = 64;
        placeholder.height = 0;
        DataFilePage withData;
        withData.data = {1, 2, 3, 4};
        withData.mipLevels = 2;
        // A page number can be replaced only when both the entry and its page are known, so either
        // chunk may be the one that completes the pair.
        if (tpagFirst) {
            writer.AddTexturePageEntries({first, bad});
        }
        writer.AddTextures({placeholder, withData, placeholder});
        if (!tpagFirst) {
            writer.AddTexturePageEntries({first, bad});
        }
        std::vector<uint8_t> image = writer.Finish();
        ASSERT_TRUE(Load(image).mainPass);
        ASSERT_EQ(TexturePages_Count(), 3u);
        const uint32_t entry = writer.LabelOffset("tpag:0");
        int16_t page = 0;
        std::memcpy(&page, image.data() + entry + 20, 2);
        // The page number 1 in the file has become the id of the texture made for page 1.
        EXPECT_EQ(page, TexturePages_GetTexture(1));
        std::memcpy(&page, image.data() + writer.LabelOffset("tpag:1") + 20, 2);
        EXPECT_EQ(page, 3);  // "what!!!!": left unchanged
        const CTexture* texture = GR_Texture_Find(TexturePages_GetTexture(0));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width, 64);
        EXPECT_EQ(texture->texelWidth, 1.0f / 64);
        EXPECT_EQ(texture->texelHeight, 1.0f);  // height 0 divides nothing
        // Four bytes are no image: the page stays a placeholder without a device texture.
        ASSERT_NE(GR_Texture_Find(TexturePages_GetTexture(1)), nullptr);
        EXPECT_EQ(GR_Texture_Find(TexturePages_GetTexture(1))->deviceTexture, nullptr);
        // The level count is kept although no image could be decoded.
        EXPECT_EQ(GR_Texture_Find(TexturePages_GetTexture(1))->mipLevels, 2u);
    }
}

// An entry's source rectangle must lie inside its page, whichever way the page's size is known: from
// the image in the file, or from the record of a page loaded later.
TEST_F(GameFileTest, EntriesReachingPastTheirPageFailTheLoadNamingTheEntry)
{
    struct Case {
        const char* what;
        int16_t x, y, width, height;
        bool imageInFile;  // else the record's size
        bool loads;
    };
    // 120 + 32 = 152 passes 128 and 0 + 200 passes 96, while 96 + 32 = 128 and 80 + 16 = 96 end
    // exactly on the edges and are allowed.
    const Case cases[] = {
        {"right edge past a 128-pixel page", 120, 0, 32, 16, false, false},
        {"bottom edge past a 96-pixel page", 0, 0, 16, 200, true, false},
        {"a negative corner", -1, 4, 8, 8, true, false},
        {"a negative width", 8, 8, -4, 8, false, false},
        {"flush with both edges", 96, 80, 32, 16, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileWriter writer;
        writer.AddHeader(Header(15));
        DataFileTPageEntry inside;
        DataFileTPageEntry entry;
        const int16_t values[11] = {c.x, c.y, c.width, c.height, 0, 0, c.width, c.height, c.width, c.height, 0};
        std::copy(values, values + 11, entry.values);
        // The first entry keeps its default values, so the message has to name entry 1, the one
        // under test.
        writer.AddTexturePageEntries({inside, entry});
        DataFilePage page;
        page.width = 128;
        page.height = 96;
        if (c.imageInFile) {
            // The image's own size counts: the record says less.
            page.width = page.height = 1;
            page.data = Fixture_EncodeRgbaPng(128, 96, std::vector<uint8_t>(128 * 96 * 4, 0x40));
        }
        writer.AddTextures({page});
        std::vector<uint8_t> image = writer.Finish();
        ConsoleCapture errors(&ErrorConsole);
        // The flush entry tells the two sizes apart: measured against the record's 1 by 1 it would
        // be refused.
        EXPECT_EQ(Load(image).mainPass, c.loads);
        if (!c.loads) {
            EXPECT_TRUE(errors.Contains("TPAG: entry 1: the source rectangle (outside its page) is damaged\n"))
                << errors.Text();
        }
    }
}

// ---- Options and languages ----

TEST_F(GameFileTest, OptionBitsAndConstants)
{
    DataFileWriter writer;
    writer.AddHeader(Header(15));
    const uint64_t bits = (1ull << 0) | (1ull << 9) | (1ull << 28) | (1ull << 35);
    writer.AddOptions(bits, 0x123456,
                      {{"@@SleepMargin", "-4"}, {"@@DrawColour", "0x10"}, {"@@VersionMajor", "3"}, {"custom", "value"}});
    std::vector<uint8_t> image = writer.Finish();
    // Parsed before the load, because the stored options already reflect these switches when it
    // returns.
    Runner_ParseCommandLine("runner.exe -inawindow -headless -noerrors");
    ASSERT_TRUE(Load(image).mainPass);
    const GameOptions& o = Option_Get();
    EXPECT_FALSE(o.fullscreen);  // -inawindow
    EXPECT_FALSE(o.sandboxOff);  // -headless
    EXPECT_TRUE(o.altEnterSwitchesFullscreen);
    EXPECT_FALSE(o.showCursor);
    EXPECT_EQ(o.windowColour, 0x123456u);
    // The constant asks for -4, and a negative margin ends as 0.
    EXPECT_EQ(g_SleepMargin.load(), 0);
    // Constant values may be hexadecimal: 0x10 is 16, the same colour as the decimal text tried
    // further down.
    EXPECT_EQ(o.drawColour, 0x10u);
    EXPECT_EQ(GR_Draw_GetColour(), 0x10u);  // handed to the drawing state
    EXPECT_EQ(GR_Draw_GetOffsetX(), 1.0f);  // bit 35 keeps the pixel offsets
    EXPECT_EQ(o.versionMajor, 3);
    // The two runner constants take no place; the version constant leaves an empty slot.
    ASSERT_EQ(o.constantCount, 2);
    // custom takes slot 0 although it was listed after the version constant, whose empty slot
    // comes at the end.
    EXPECT_STREQ(o.constantNames[0], "custom");
    EXPECT_EQ(o.constantNames[1], nullptr);
    EXPECT_TRUE(Error_AreDialogsEnabled());  // Option_Init undoes -noerrors
    // -headless changed state outside the options, so it is put back by hand before the further
    // loads.
    Error_SetHeadless(false);

    // An old-layout chunk (mark not negative) changes nothing and loads no constants.
    DataFileWriter oldLayout;
    oldLayout.AddHeader(Header(15));
    // The first word is the mark, and 0 selects the old layout.
    oldLayout.Add("OPTN").I32(0).U32(2).U64(0).Zeros(48);
    std::vector<uint8_t> oldImage = oldLayout.Finish();
    ASSERT_TRUE(Load(oldImage).mainPass);
    // False in the game before, so this is the default again and not a leftover.
    EXPECT_TRUE(Option_Get().showCursor);
    EXPECT_EQ(Option_Get().constantCount, 0);

    DataFileWriter decimal;
    decimal.AddHeader(Header(15));
    decimal.AddOptions(1ull << 35, 0, {{"@@DrawColour", "16"}});
    std::vector<uint8_t> decimalImage = decimal.Finish();
    ASSERT_TRUE(Load(decimalImage).mainPass);
    EXPECT_EQ(Option_Get().drawColour, 16u);
    EXPECT_EQ(Option_Get().defaultDrawColour, 16u);
    EXPECT_EQ(GR_Draw_GetColour(), 16u);

    DataFileWriter noOffsets;
    noOffsets.AddHeader(Header(15));
    noOffsets.AddOptions(0, 0, {});
    std::vector<uint8_t> noOffsetsImage = noOffsets.Finish();
    ASSERT_TRUE(Load(noOffsetsImage).mainPass);
    // Without bit 35 both offsets are 0, against 1 in the first game.
    EXPECT_EQ(GR_Draw_GetOffsetX(), 0.0f);
    EXPECT_EQ(GR_Draw_GetOffsetY(), 0.0f);
    // Options and drawing state are global; without these resets later code would inherit this
    // game's values.
    Option_Reset();
    GR_Draw_ResetStateForTest();

    DataFileWriter other;
    other.AddHeader(Header(15));
    // The last argument writes a chunk version of 3, which the main pass does not accept.
    other.AddOptions(0, 0, {}, 3);
    std::vector<uint8_t> wrongVersion = other.Finish();
    EXPECT_FALSE(Load(wrongVersion).mainPass);
}

TEST_F(GameFileTest, TheWholePixelBitSetsTheCollisionModeForEachGame)
{
    struct Case {
        const char* what;
        bool oldLayout;
        uint64_t bits;
        bool integer;
    };
    // Bits 26 and 28 sit on either side of 27, so a shift that is off by one would show.
    const Case cases[] = {
        {"whole-pixel bit", false, uint64_t{1} << 27, true},
        {"neighbouring bits", false, (uint64_t{1} << 26) | (uint64_t{1} << 28), false},
        {"old layout after a whole-pixel game", true, 0, false},
    };
    g_bIntegerCollision = false;
    for (const Case& c : cases) {
        DataFileWriter writer;
        writer.AddHeader(Header(15));
        if (c.oldLayout) {
            writer.Add("OPTN").I32(0).U32(2).U64(0).Zeros(48);
        } else {
            writer.AddOptions(c.bits, 0, {});
        }
        std::vector<uint8_t> image = writer.Finish();
        ASSERT_TRUE(Load(image).mainPass) << c.what;
        EXPECT_EQ(g_bIntegerCollision, c.integer) << c.what;
        EXPECT_EQ(Option_Get().wholePixelBoxes, c.integer) << c.what;
        g_bIntegerCollision = true;  // the next game must set its own mode
    }
    Option_Reset();
    // The loop left the global true, so the reset itself has turned it off.
    EXPECT_FALSE(g_bIntegerCollision);
}

TEST_F(GameFileTest, LanguageTable)
{
    DataFileWriter writer;
    writer.AddHeader(Header(15));
    writer.AddLanguages({"hello", "bye"}, {{"English", "GB", {"Hello", "Bye"}}, {"Deutsch", "DE", {"Hallo", ""}}});
    std::vector<uint8_t> image = writer.Finish();
    ASSERT_TRUE(Load(image).mainPass);
    EXPECT_EQ(Language_Get().languageCount, 2);
    EXPECT_EQ(Language_Get().current, 0);
    // The arguments are the language and then the text, so this is hello in Deutsch.
    EXPECT_STREQ(Language_GetText(1, 0), "Hallo");
    EXPECT_EQ(Language_GetText(1, 1), nullptr);
    EXPECT_STREQ(Language_GetRegion(0), "GB");

    DataFileWriter empty;
    empty.AddHeader(Header(15));
    empty.AddLanguages({}, {{"English", "GB", {}}});
    std::vector<uint8_t> none = empty.Finish();
    ASSERT_TRUE(Load(none).mainPass);
    // One language is listed but there are no texts, so none becomes current.
    EXPECT_EQ(Language_Get().current, -1);

    std::vector<uint8_t> huge = image;
    // Overwrites the second word of the payload with a count far beyond what the chunk holds.
    DataFile_WriteU32(huge, DataFile_FindChunk(huge, "LANG") + 8 + 4, 0x10000000);
    EXPECT_FALSE(Load(huge).mainPass);
}

// ---- Debug symbols ----

TEST_F(GameFileTest, DebugSymbolsGiveSourcesAndLineTables)
{
    DebugFileWriter debug;
    debug.SetCode({"x = 1;", ""}, {DebugFileLines{{0, 1, 8, 2}}, DebugFileLines{}});
    debug.SetInstanceNames({"inst_a"});
    std::vector<uint8_t> symbols = debug.Finish();
    ASSERT_TRUE(DebugInfo_Load(symbols.data(), static_cast<uint32_t>(symbols.size()), false));
    const uint32_t* lines = DebugInfo_FindCodeLines(0);
    ASSERT_NE(lines, nullptr);
    // The table opens with a count, here 4, followed by the values 0, 1, 8 and 2; index 3 is
    // therefore the 8.
    EXPECT_EQ(lines[0], 4u);
    EXPECT_EQ(lines[3], 8u);
    EXPECT_EQ(DebugInfo_FindCodeLines(1), nullptr);  // index -1
    EXPECT_EQ(DebugInfo_FindCodeLines(2), nullptr);
    EXPECT_STREQ(DebugInfo_GetSource(0), "x = 1;");
    EXPECT_EQ(DebugInfo_GetSource(1), nullptr);
    EXPECT_EQ(DebugInfo_GetSource(5), nullptr);  // past the SCPT count
    EXPECT_STREQ(DebugInfo_GetInstanceName(0), "inst_a");

    // Code blocks take the source and the line table.
    DataFileWriter writer;
    std::vector<uint8_t> image = CodeImage(true, false, writer, {Asm_DataFileCode("a", "push.d 1\nret.v")});
    Reset();
    // The symbols have to be loaded before a block is built, because the block takes its source
    // and line table when it is constructed.
    ASSERT_TRUE(DebugInfo_Load(symbols.data(), static_cast<uint32_t>(symbols.size()), false));
    ASSERT_TRUE(GameFile_PreLoad(image.data(), image.size()));
    ASSERT_TRUE(GameFile_LoadChunks(image.data(), image.size()));
    CCode code(0, 0);
    EXPECT_STREQ(code.source, "x = 1;");
    ASSERT_NE(code.lineTable, nullptr);

    std::vector<uint8_t> huge = symbols;
    // The first payload word of INST is its count of names.
    DataFile_WriteU32(huge, DataFile_FindChunk(huge, "INST") + 8, 0x10000000);
    EXPECT_FALSE(DebugInfo_Load(huge.data(), static_cast<uint32_t>(huge.size()), false));
    // The failed load has also dropped the names of the symbols loaded before it.
    EXPECT_EQ(DebugInfo_GetInstanceName(0), nullptr);
    DebugInfo_Unload();
}

// ---- Mutations ----

TEST_F(GameFileTest, MutatedFilesLoadOrFailCleanly)
{
    DataFileWriter writer;
    writer.AddHeader(Header(15));
    writer.AddOptions(0, 0, {{"k", "v"}});
    writer.AddLanguages({"a"}, {{"L", "R", {"t"}}});
    writer.AddFeatures({"f"});
    writer.AddGameEndCodes({0});
    writer.AddTexturePageEntries({DataFileTPageEntry{}});
    writer.AddTextures({DataFilePage{}});
    writer.SetCode({Asm_DataFileCode("set", kSetScore), Asm_DataFileCode("f", "call.i @debug_get_callstack 1\nret.v")}, true);
    writer.AddCode();
    writer.AddVariables(1, 2, 0);
    writer.AddFunctions();
    writer.AddGlobalScripts({0});
    writer.AddScripts({DataFileScript{"scr", 0, false, true}});
    DataFileObject object;
    object.name = "o";
    object.points = {{1.0f, 2.0f}};
    object.events = {{DataFileEvent{0, 0}}};
    writer.AddObjects({object}, 15);
    writer.AddTimeLines({DataFileTimeLine{true, "tl", {DataFileMoment{3, 0}}}});
    DataFileRoom room;
    room.name = "rm";
    room.instances = {DataFileRoomInstance{}};
    room.creationOrder = {100001};
    writer.AddRooms({room});
    // Holds options, languages, textures, code, objects, rooms and more, so random damage can
    // reach many loaders.
    const std::vector<uint8_t> valid = writer.Finish();
    // A fixed seed gives the same damage in every run, so a failure at a given i can be repeated.
    std::mt19937 random(1234);
    // Number of damaged copies loaded; each load must end in success or a clean failure.
    constexpr int kMutations = 1000;
    for (int i = 0; i < kMutations; ++i) {
        std::vector<uint8_t> image = valid;
        // Starts at 8, which leaves the tag and length that open the file intact.
        const size_t at = 8 + random() % (image.size() - 8);
        switch (i % 4) {
        case 0:
            image.resize(at);
            // The length is made to fit the shortened file. Otherwise the size check would refuse
            // it at once and the cut chunk would never be read.
            DataFile_WriteU32(image, 4, static_cast<uint32_t>(image.size() - 8));
            break;
        case 1:
            image[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 2:
            // Values from 0x7FFFFFF0 to 0x7FFFFFFF, where adding as little as 16 overflows a
            // signed 32-bit integer.
            DataFile_WriteU32(image, at & ~size_t{3}, 0x7FFFFFF0u + static_cast<uint32_t>(random() % 16));
            break;
        default:
            // A number below the file's size can pass as an offset inside the image and yet lead
            // to the wrong data.
            DataFile_WriteU32(image, at & ~size_t{3}, static_cast<uint32_t>(random() % image.size()));
            break;
        }
        // The result is ignored, since both outcomes are allowed; what must not happen is a crash
        // or a captured script error.
        Load(image);
        // The tables refer into image, which is destroyed at the end of this round, so they are
        // emptied first.
        Room_Free();
        Script_Free();
        TimeLine_Free();
        Object_Free();
        Code_FreeList();
    }
    SUCCEED();
}

}  // namespace
