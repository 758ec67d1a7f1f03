// The compiled game's interface: its descriptor and binding through the loader, frames, ++ and += 1, and the RC4 and byte-array scripts.
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/CCode.h"
#include "Files/Code/CodeEntryTable.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Script/ScriptLoad.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameDescriptor.h"
#include "Files/Runner/GameFile.h"
#include "Files/Support/ScopedHook.h"
#include "Harness/Assembler.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/DataFileWriter.h"
#include "Harness/ScriptErrorCapture.h"
#include "game/KVCGame.h"
#include "game/KVCGameSupport.h"
#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Buffer/SHA1.h"
#include "GameWinningPath.h"
#include "Files/Builtins/MathFamily.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The table ends at its first null entry and carries no count, so an empty table gives an empty
// list. The table pointer itself must not be null.
std::vector<KVCNameRef*> List(KVCNameRef** refs)
{
    std::vector<KVCNameRef*> entries;
    while (*refs != nullptr) {
        entries.push_back(*refs++);
    }
    return entries;
}

// A header and one code entry per script-table row, named as the rows; renamedRow (when not -1)
// gets another name, which makes the file an ordinary byte-code game.
std::vector<uint8_t> GameImage(int32_t renamedRow = -1)
{
    DataFileWriter writer;
    writer.AddHeader(DataFileHeader{});
    std::vector<DataFileCode> entries;
    for (int32_t row = 0; row < KVC_ROW_COUNT; ++row) {
        const std::string name = row == renamedRow ? "scr_other" : KVC_GetScriptTable()[row].name;
        // Each entry's byte code only exits, so whatever a test sees a script do must come from
        // the compiled function bound to that row.
        entries.push_back(Asm_DataFileCode(name.c_str(), "exit.i"));
    }
    writer.SetCode(std::move(entries), true);
    // Script slot n runs code row n; slot 5 (an event's row) is empty.
    std::vector<DataFileScript> scripts;
    for (const char* name : {"scr_Enums", "scr_RC4", "rc4", "string_to_bytes", "bytes_to_string", "", "anon_generate_room"}) {
        DataFileScript script;
        script.name = name;
        // The index is the list's size before the push, so slot and row numbers stay equal: "rc4"
        // gets 2 and "anon_generate_room" gets 6. Dropping the empty name would shift the last one
        // to 5.
        script.codeIndex = static_cast<uint32_t>(scripts.size());
        script.present = *name != 0;
        scripts.push_back(script);
    }
    writer.AddScripts(scripts);
    writer.AddGlobalScripts({KVC_ROW_SCR_ENUMS, KVC_ROW_SCR_RC4});
    writer.AddCode();
    return writer.Finish();
}

// Set-up readies the runtime without loading a file, so that a test can look at the unbound tables
// first or load several files in turn through LoadWithDescriptor.
class KVCGameTest : public testing::Test {
protected:
    void SetUp() override
    {
        GC_GetState().threaded = false;
        VM_Init();
        CommandLine_Reset();
        Run_ResetForTests();
        // Refilling the registry also drops functions an earlier test added, such as the frame
        // probe.
        Function_FreeAll();
        InitTDLFunctions();
    }
    void TearDown() override
    {
        Run_ResetForTests();
        Function_FreeAll();
    }

    // Loads a file with the game's descriptor, as a run of the program would.
    void LoadWithDescriptor(int32_t renamedRow = -1)
    {
        // The reset comes first so that one test can call this repeatedly, each load starting
        // without the previous file's state.
        Run_ResetForTests();
        // The image is kept in a member so that its bytes outlive this call while the test uses
        // the loaded game.
        m_image = GameImage(renamedRow);
        GameDescriptor_SetFiller(&KVC_FillGameDescriptor);
        GameDescriptor_Fill();
        ASSERT_TRUE(GameFile_PreLoad(m_image.data(), m_image.size()));
        ASSERT_TRUE(GameFile_LoadChunks(m_image.data(), m_image.size()));
    }

    static int32_t FunctionId(const char* name)
    {
        // A name that is not found leaves the id at -1, and the tests compare against that value.
        int32_t id = -1;
        Function_Find(name, &id);
        return id;
    }

    std::vector<uint8_t> m_image;
};

// ---- Descriptor and binding ----

TEST_F(KVCGameTest, TheDescriptorCarriesTheGameTablesUnbound)
{
    // The descriptor is filled directly and no file is loaded, so the ids seen below are the ones
    // from before binding: -1 for variables and 0 for functions.
    KVCGameDescriptor d{};
    KVC_FillGameDescriptor(&d);
    EXPECT_EQ(d.embeddedImage, nullptr);
    EXPECT_EQ(d.globalCount, 25u);
    EXPECT_EQ(d.instanceCount, 25u);
    EXPECT_EQ(d.scriptCount, 11u);
    EXPECT_EQ(d.stackTraceHead, &KVC_StackTraceHead);
    const std::vector<KVCNameRef*> variables = List(d.variableRefs);
    const std::vector<KVCNameRef*> functions = List(d.functionRefs);
    // The 32 variables are the game's own 25, at indexes 0 to 24, followed by 7 built-in ones,
    // from room_width at 25 to image_index at 31.
    ASSERT_EQ(variables.size(), 32u);
    ASSERT_EQ(functions.size(), 24u);
    EXPECT_STREQ(variables[0]->name, "bg_layer_id1");
    EXPECT_STREQ(variables[24]->name, "trans_speed");
    EXPECT_STREQ(variables[25]->name, "room_width");
    EXPECT_STREQ(variables[31]->name, "image_index");
    EXPECT_STREQ(functions[6]->name, "@@NewTDLArray@@");
    EXPECT_STREQ(functions[23]->name, "variable_instance_exists");
    for (const KVCNameRef* v : variables) {
        EXPECT_EQ(v->id, -1) << v->name;
    }
    for (const KVCNameRef* f : functions) {
        EXPECT_EQ(f->id, 0) << f->name;
    }
    // The id record's name can differ from the entry's: a character that an identifier cannot hold
    // is written as its hex code between underscores. '@' is 0x40, so "anon@682@" becomes
    // "anon_40_682_40_".
    struct Row {
        int32_t row;
        const char* name;
        const char* idName;
    };
    const Row rows[] = {
        {0, "tdl_GlobalScript_scr_Enums", "tdl_GlobalScript_scr_Enums"},
        {2, "tdl_Script_rc4", "tdl_Script_rc4"},
        {6, "tdl_Script_anon@682@tdl_Object_obj_GameManager_Create_0",
         "tdl_Script_anon_40_682_40_tdl_Object_obj_GameManager_Create_0"},
        {8, "tdl_Object_obj_GameManager_Draw_64", "tdl_Object_obj_GameManager_Draw_64"},
        {10, "tdl_Object_obj_Player_Step_0", "tdl_Object_obj_Player_Step_0"},
    };
    for (const Row& r : rows) {
        const KVCScriptEntry& entry = d.scripts[r.row];
        EXPECT_STREQ(entry.name, r.name);
        ASSERT_NE(entry.idRecord, nullptr);
        EXPECT_STREQ(entry.idRecord->name, r.idName);
        // Ids are preset as 100000 plus the row, so row 6 has 100006 before any file is loaded.
        EXPECT_EQ(entry.idRecord->id, 100000 + r.row);
        EXPECT_NE(entry.function, nullptr);
    }
    EXPECT_EQ(d.scripts[2].function, reinterpret_cast<void*>(&tdl_Script_rc4));
}

TEST_F(KVCGameTest, LoadingBindsEveryReferenceAndAFillStartsOver)
{
    ConsoleCapture release(&ReleaseConsole);
    ConsoleCapture debug(&DebugConsole);
    LoadWithDescriptor();
    const KVCGameDescriptor& d = GameDescriptor_Get();
    const std::vector<KVCNameRef*> variables = List(d.variableRefs);
    std::set<int32_t> ids;
    for (size_t k = 0; k < variables.size(); ++k) {
        EXPECT_EQ(Code_Variable_FindAny(nullptr, variables[k]->name), variables[k]->id) << variables[k]->name;
        // Insertion reports false for an id already in the set, which catches two names bound to
        // one variable.
        EXPECT_TRUE(ids.insert(variables[k]->id).second) << variables[k]->name << " shares its id";
        // The game's own names come first, from the user base on.
        if (k < 25) {
            EXPECT_EQ(variables[k]->id, VARIABLE_USER_ID_BASE + static_cast<int32_t>(k)) << variables[k]->name;
        }
    }
    for (const KVCNameRef* f : List(d.functionRefs)) {
        EXPECT_EQ(f->id, FunctionId(f->name)) << f->name;
    }
    // A name that is not found gives -1 on both sides of the loop's comparison, so the loop alone
    // would pass with nothing bound. This line shows that a real built-in was found.
    EXPECT_GT(FunctionId("array_create"), 0);
    // generate_room is a variable holding a method: no function has that name.
    EXPECT_EQ(FunctionId("generate_room"), -1);
    EXPECT_NE(release.Text().find("KVC lookup took"), std::string::npos);
    EXPECT_NE(debug.Text().find("KVC function reference not found: generate_room\n"), std::string::npos);
    // The presets are the ids of the script slots that run the rows.
    for (int32_t row : {KVC_ROW_SCR_RC4, KVC_ROW_RC4, KVC_ROW_BYTES_TO_STRING, KVC_ROW_GENERATE_ROOM}) {
        EXPECT_EQ(d.scripts[row].idRecord->id, 100000 + row);
    }
    // A script is also found as a function under its slot's name, and that id has to equal the
    // preset in the compiled table: 100002 for rc4, 100006 for the room generator.
    EXPECT_EQ(FunctionId("rc4"), d.scripts[KVC_ROW_RC4].idRecord->id);
    EXPECT_EQ(FunctionId("anon_generate_room"), d.scripts[KVC_ROW_GENERATE_ROOM].idRecord->id);

    // Filling a second descriptor puts the shared reference entries back to their unbound values,
    // so a fill has to be followed by a load before compiled code can use them.
    KVCGameDescriptor again{};
    KVC_FillGameDescriptor(&again);
    EXPECT_EQ(again.variableRefs[0]->id, -1);
    EXPECT_EQ(again.functionRefs[0]->id, 0);
}

TEST_F(KVCGameTest, UnloadingForgetsTheModeTheTableAndTheHead)
{
    LoadWithDescriptor();
    ASSERT_EQ(Code_GetGameMode(), CodeGameMode::Native);
    ASSERT_NE(Code_GetNativeEntry(0), nullptr);
    GameFile_Unload();
    EXPECT_EQ(Code_GetGameMode(), CodeGameMode::None);
    EXPECT_EQ(Code_GetNativeEntry(0), nullptr);
    // The frame is opened after the unload, so it shows which list new frames join: the game's own
    // head stays null and the runner's head points at this frame.
    StackTraceScope frame("after", 1);
    EXPECT_EQ(KVC_StackTraceHead, nullptr) << "frames go to the runner's own head again";
    EXPECT_EQ(StackTrace_GetHead(), frame.Frame());
}

TEST_F(KVCGameTest, OnlyAFileMadeForTheTableBindsIt)
{
    // The third case repeats the first to show that a refused file leaves nothing behind that
    // would stop the right one from binding.
    struct Case {
        int32_t renamedRow;
        bool native;
        const char* says;
    };
    // In one process: the game's file, one with a row renamed, the game's file again.
    const Case cases[] = {
        {-1, true, "The compiled game's functions run this file's code"},
        {KVC_ROW_PLAYER_STEP, false, "its byte code runs"},
        {-1, true, "The compiled game's functions run this file's code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renamedRow);
        ConsoleCapture debug(&DebugConsole);
        LoadWithDescriptor(c.renamedRow);
        EXPECT_EQ(Code_GetGameMode() == CodeGameMode::Native, c.native);
        EXPECT_EQ(GameDescriptor_IsNative(), c.native);
        // A load that is set aside leaves the reference at the 0 the fill gave it; a bound one
        // holds the registry's id.
        EXPECT_NE(debug.Text().find(c.says), std::string::npos);
        // Set aside: no references bound, and frames go to the runner's own head.
        EXPECT_EQ(g_KVCFunctionRefs[KVC_FN_ARRAY_CREATE].id, c.native ? FunctionId("array_create") : 0);
        StackTraceScope frame("probe", 1);
        EXPECT_EQ(KVC_StackTraceHead == frame.Frame(), c.native);
        EXPECT_STREQ(CodeEntry_Get(KVC_ROW_PLAYER_STEP)->name, c.native ? "tdl_Object_obj_Player_Step_0" : "scr_other");
    }
}

// ---- ++ and += 1 ----

TEST(KVCIncrement, ByKind)
{
    struct Case {
        const char* name;
        RValue value;
        bool addOne;  // += 1 instead of ++
        uint32_t kind;
        double real;  // expected payload for number results
        int64_t integer;  // expected payload for integer results
        const char* error;  // null: none
    };
    // Integers keep their kind, and an int32 wraps from 2147483647 to -2147483648. A bool becomes
    // a number, so true gives 2 and false gives 1. Undefined stays undefined and raises an error
    // whose wording differs between the two operators.
    const Case cases[] = {
        {"number ++", RValue_MakeReal(2.5), false, KIND_NUMBER, 3.5, 0, nullptr},
        {"int32 ++", RValue_MakeInt32(41), false, KIND_INT32, 0, 42, nullptr},
        {"int32 ++ wraps", RValue_MakeInt32(INT32_MAX), true, KIND_INT32, 0, INT32_MIN, nullptr},
        {"int64 += 1", RValue_MakeInt64(int64_t{1} << 40), true, KIND_INT64, 0, (int64_t{1} << 40) + 1, nullptr},
        {"bool ++", RValue_MakeBool(true), false, KIND_NUMBER, 2.0, 0, nullptr},
        {"bool += 1", RValue_MakeBool(false), true, KIND_NUMBER, 1.0, 0, nullptr},
        {"undefined ++", RValue_MakeUndefined(), false, KIND_UNDEFINED, 0, 0,
         "invalid type for ++ lhs=undefined (type=5), rhs=undefined (type=5)"},
        {"undefined += 1", RValue_MakeUndefined(), true, KIND_UNDEFINED, 0, 0,
         "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own capture, so the last error belongs to that case alone and is empty
        // when none was raised.
        ScriptErrorCapture errors;
        // Both operators change the value in place, so they work on a copy of the constant case.
        RValue v = c.value;
        if (c.addOne) {
            KVC_AddOne(&v);
        } else {
            KVC_Increment(&v);
        }
        EXPECT_EQ(v.Kind(), c.kind);
        if (c.kind == KIND_NUMBER) {
            EXPECT_EQ(v.real, c.real);
        } else if (c.kind == KIND_INT32) {
            EXPECT_EQ(v.i32, static_cast<int32_t>(c.integer));
        } else if (c.kind == KIND_INT64) {
            EXPECT_EQ(v.i64, c.integer);
        }
        EXPECT_EQ(errors.LastError(), c.error != nullptr ? c.error : "");
    }
}

TEST(KVCIncrement, AStringIsConvertedByPlusPlusAndRefusedByPlusOne)
{
    ScriptErrorCapture errors;
    RValue text = RValue_MakeUndefined();
    RValue_SetString(&text, "2");
    KVC_Increment(&text);
    EXPECT_EQ(text.Kind(), KIND_NUMBER);
    EXPECT_EQ(text.real, 3.0);
    EXPECT_TRUE(errors.Errors().empty());
    // The text is set again because ++ has turned the value into the number 3. The refused += 1
    // then has to leave it a string.
    RValue_SetString(&text, "2");
    KVC_AddOne(&text);
    EXPECT_EQ(errors.LastError(), "unable to add a number to string");
    EXPECT_EQ(text.Kind(), KIND_STRING);
    RValue_Free(&text);
}

// ---- The scripts ----

class KVCScriptsTest : public KVCGameTest {
protected:
    // The scripts are called directly in these tests, so a file is loaded first to bind the
    // references they use. The global object serves as both self and other.
    void SetUp() override
    {
        KVCGameTest::SetUp();
        LoadWithDescriptor();
        self = Object_AsInstance(g_pGlobalObject);
    }

    // An array value of the numbers, owned by the caller.
    static RValue Numbers(const std::vector<double>& numbers)
    {
        RValue array = RValue_MakeUndefined();
        for (size_t k = 0; k < numbers.size(); ++k) {
            const RValue n = RValue_MakeReal(numbers[k]);
            RValue_Set(RValue_ArrayElementForWrite(&array, static_cast<int32_t>(k)), &n);
        }
        // Writing the first element is what turns the undefined value into an array. With no
        // numbers nothing is written, so an empty array has to be made explicitly.
        if (numbers.empty()) {
            Script_ReturnNewArray(array, 0);
        }
        return array;
    }

    // The expected kind decides how an element is read: an int64 directly, since a large one would
    // lose digits as a double, and other kinds through their real value. rc4 gives int64 elements,
    // string_to_bytes gives numbers.
    static std::vector<int64_t> Elements(RValue* array, uint32_t kind)
    {
        std::vector<int64_t> out;
        EXPECT_EQ(array->Kind(), KIND_ARRAY);
        for (int32_t k = 0; k < KVC_ArrayLength(array); ++k) {
            const RValue* e = RefArray_ElementAt(array->arr, k);
            EXPECT_EQ(e->Kind(), kind) << "element " << k;
            out.push_back(kind == KIND_INT64 ? e->i64 : static_cast<int64_t>(RValue_ToReal(e)));
        }
        return out;
    }

    // The key is made and freed here and the data stays the caller's. The result is a new value
    // that the caller frees.
    RValue Rc4(const char* key, RValue* data)
    {
        RValue keyText = RValue_MakeUndefined();
        RValue_SetString(&keyText, key);
        RValue* args[] = {&keyText, data};
        RValue result = RValue_MakeUndefined();
        tdl_Script_rc4(self, self, result, 2, args);
        RValue_Free(&keyText);
        return result;
    }

    CInstance* self = nullptr;
    // Errors are thrown as ScriptErrorThrown, so an unexpected one ends the test instead of
    // letting the script run on; tests that expect an error catch it.
    ScriptErrorCapture m_errors{ScriptErrorCapture::kThrow};
};

TEST_F(KVCScriptsTest, Rc4MatchesThePublishedVectorAndUndoesItself)
{
    const char* plain = "Plaintext";
    std::vector<double> codes;
    for (const char* p = plain; *p != 0; ++p) {
        codes.push_back(static_cast<unsigned char>(*p));
    }
    RValue data = Numbers(codes);
    RValue once = Rc4("Key", &data);
    const std::vector<int64_t> expected = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
    EXPECT_EQ(Elements(&once, KIND_INT64), expected);
    // RC4 combines the data with a key stream by exclusive or, so a second pass with the same key
    // cancels the first. The stream for "Key" starts with 0xEB: 'P' 0x50 becomes 0xBB, and 0xBB
    // becomes 0x50 again.
    RValue twice = Rc4("Key", &once);
    const std::vector<int64_t> back = Elements(&twice, KIND_INT64);
    EXPECT_EQ(std::vector<int64_t>(back.begin(), back.end()), std::vector<int64_t>(codes.begin(), codes.end()));
    for (RValue* v : {&data, &once, &twice}) {
        RValue_Free(v);
    }
}

TEST_F(KVCScriptsTest, Rc4KeysRepeatAndEmptyOrMissingDataGiveEmptyArrays)
{
    // Zeros combined with the key stream give the stream itself, so comparing the two results
    // compares the streams directly.
    RValue data = Numbers({0, 0, 0, 0, 0, 0, 0, 0});
    RValue single = Rc4("q", &data);
    // The key schedule takes key characters modulo the key's length, so one 'q' and 300 of them
    // set up the same state.
    RValue repeated = Rc4(std::string(300, 'q').c_str(), &data);
    EXPECT_EQ(Elements(&single, KIND_INT64), Elements(&repeated, KIND_INT64));
    RValue empty = Numbers({});
    RValue none = RValue_MakeUndefined();
    // An empty array and an undefined value both have to give an array of length 0, so callers can
    // take the length of the result without testing its kind.
    for (RValue* d : {&empty, &none}) {
        RValue result = Rc4("Key", d);
        EXPECT_EQ(result.Kind(), KIND_ARRAY);
        EXPECT_EQ(KVC_ArrayLength(&result), 0);
        RValue_Free(&result);
    }
    for (RValue* v : {&data, &single, &repeated, &empty}) {
        RValue_Free(v);
    }
}

TEST_F(KVCScriptsTest, AnEmptyKeyIsAModuloErrorThatLeavesTheFramesAsTheyWere)
{
    StackTraceScope caller("caller", 3);
    const StackTraceFrame* before = StackTrace_GetHead();
    // The handler captures nothing, so it hands its text out through a static variable.
    static std::string s_innermost;
    RValue data = Numbers({1, 2});
    try {
        // While in scope this handler replaces the fixture's, because the frames must be looked at
        // when the error is raised, before unwinding removes them.
        ScopedHook<VMMessageHandler> hook(&VM_SetErrorHandler, [](VMMessageKind, const char* text) {
            const StackTraceFrame* head = StackTrace_GetHead();
            s_innermost = std::string(head->name) + ":" + std::to_string(head->line) + " " + text + " <- " +
                          (head->previous != nullptr ? head->previous->name : "");
            // The exception leaves rc4 halfway, so its frame has to be taken off during unwinding
            // for the head comparison after the catch to hold.
            throw ScriptErrorThrown{text};
        });
        RValue result = Rc4("", &data);
        ADD_FAILURE() << "rc4 returned";
        RValue_Free(&result);
    } catch (const ScriptErrorThrown&) {
    }
    // An empty key has length 0, so taking an index modulo that length fails at statement 17. The
    // text reads innermost frame, line, message, then the calling frame.
    EXPECT_EQ(s_innermost, "tdl_Script_rc4:17 unable to mod by 0 <- caller");
    EXPECT_EQ(StackTrace_GetHead(), before);
    RValue_Free(&data);
}

TEST_F(KVCScriptsTest, TextsAndCodesConvertBothWays)
{
    struct Case {
        const char* text;
        std::vector<int64_t> codes;
    };
    // The codes are Unicode code points and not UTF-8 bytes: the five bytes of the last text, C3
    // A9 and E2 82 AC, become the two codes 0xE9 and 0x20AC.
    const Case cases[] = {
        {"abc", {97, 98, 99}},
        {"", {}},
        {"\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RValue text = RValue_MakeUndefined();
        RValue_SetString(&text, c.text);
        RValue* args[] = {&text};
        RValue bytes = RValue_MakeUndefined();
        tdl_Script_string_to_bytes(self, self, bytes, 1, args);
        EXPECT_EQ(Elements(&bytes, KIND_NUMBER), c.codes);
        RValue* back[] = {&bytes};
        RValue again = RValue_MakeUndefined();
        tdl_Script_bytes_to_string(self, self, again, 1, back);
        ASSERT_EQ(again.Kind(), KIND_STRING);
        EXPECT_STREQ(again.str->text, c.text);
        for (RValue* v : {&text, &bytes, &again}) {
            RValue_Free(v);
        }
    }
    // Not an array: the empty text.
    RValue missing = RValue_MakeUndefined();
    tdl_Script_bytes_to_string(self, self, missing, 0, nullptr);
    ASSERT_EQ(missing.Kind(), KIND_STRING);
    EXPECT_STREQ(missing.str->text, "");
    RValue_Free(&missing);
}

TEST_F(KVCScriptsTest, TheGlobalScriptsRunAtStartAndStoreMethodsThatCallTheSameFunctions)
{
    // The global script is first called directly to show that it leaves its result undefined;
    // Script_Prepare then runs it again from the file's list.
    RValue unused = RValue_MakeUndefined();
    tdl_GlobalScript_scr_Enums(self, self, unused, 0, nullptr);
    EXPECT_EQ(unused.Kind(), KIND_UNDEFINED);
    // The file's global-script list names rows 0 and 1: preparing the scripts runs them natively.
    ASSERT_TRUE(Script_Prepare());
    // The methods are stored in global variables, so they are found by variable id and not through
    // the function registry, and only after the scripts have been prepared.
    const int32_t rc4Id = Code_Variable_Find("rc4");
    const int32_t toTextId = Code_Variable_Find("bytes_to_string");
    RValue* rc4 = g_pGlobalObject->GetVarRef(rc4Id);
    ASSERT_NE(rc4, nullptr);
    EXPECT_TRUE(VM_IsCallable(rc4));
    ASSERT_TRUE(VM_IsCallable(g_pGlobalObject->GetVarRef(Code_Variable_Find("string_to_bytes"))));

    RValue key = RValue_MakeUndefined();
    RValue_SetString(&key, "Secret");
    RValue data = Numbers({104, 105});
    RValue* args[] = {&key, &data};
    RValue viaMethod = RValue_MakeUndefined();
    VM_CallMethod(g_pGlobalObject, g_pGlobalObject, &viaMethod, 2, rc4, args);
    // The same key and data go through the stored method and the compiled function directly. Equal
    // output shows that the method leads to that function.
    RValue direct = Rc4("Secret", &data);
    EXPECT_EQ(Elements(&viaMethod, KIND_INT64), Elements(&direct, KIND_INT64));
    RValue* textArgs[] = {&data};
    RValue text = RValue_MakeUndefined();
    VM_CallMethod(g_pGlobalObject, g_pGlobalObject, &text, 1, g_pGlobalObject->GetVarRef(toTextId), textArgs);
    ASSERT_EQ(text.Kind(), KIND_STRING);
    EXPECT_STREQ(text.str->text, "hi");
    for (RValue* v : {&key, &data, &viaMethod, &direct, &text}) {
        RValue_Free(v);
    }
}

// ---- Inner routines of built-ins ----

TEST_F(KVCScriptsTest, InnerRoutinesGiveWhatTheirBuiltInsGive)
{
    struct ClampCase {
        double value, low, high, expected;
    };
    // The last case has its bounds the wrong way round. Applying the low bound first gives 4 and
    // then the high bound gives 1; the opposite order would give 4, so the case pins the order
    // down.
    for (const ClampCase& c : {ClampCase{5, 0, 3, 3}, ClampCase{-1, 0, 3, 0}, ClampCase{2, 0, 3, 2}, ClampCase{2, 4, 1, 1}}) {
        EXPECT_EQ(KVC_Clamp(c.value, c.low, c.high), c.expected) << c.value << " in " << c.low << ".." << c.high;
    }
    RValue seed = RValue_MakeReal(1234);
    RValue ignored = RValue_MakeUndefined();
    RValue low = RValue_MakeReal(9);
    RValue high = RValue_MakeReal(2);
    for (int k = 0; k < 4; ++k) {
        // The seed is set again before each of the two draws, so both start from the same
        // generator state and have to agree. The bounds are passed as 9 and 2 to show that a
        // reversed range still gives a whole number from 2 to 9.
        KVC_Call(self, self, &ignored, KVC_FN_RANDOM_SET_SEED, {&seed});
        const double inner = KVC_IRandomRange(9, 2);
        KVC_Call(self, self, &ignored, KVC_FN_RANDOM_SET_SEED, {&seed});
        RValue viaBuiltin = RValue_MakeUndefined();
        KVC_CallBuiltin(self, self, &viaBuiltin, 2, FunctionId("irandom_range"), std::vector<RValue*>{&low, &high}.data());
        EXPECT_EQ(inner, viaBuiltin.real);
        EXPECT_TRUE(inner >= 2 && inner <= 9 && inner == static_cast<int>(inner)) << inner;
        seed.real += 1;
    }

    // The old value 7 is there to show that choosing from nothing overwrites the result with
    // undefined and does not leave it as it was.
    RValue picked = RValue_MakeReal(7);
    KVC_Choose(&picked, 0, nullptr);
    EXPECT_EQ(picked.Kind(), KIND_UNDEFINED);
    RValue only = RValue_MakeInt64(42);
    RValue* one[] = {&only};
    // With one argument the outcome does not depend on the random state, and the int64 kind has to
    // survive the copy.
    KVC_Choose(&picked, 1, one);
    EXPECT_EQ(picked.Kind(), KIND_INT64);
    EXPECT_EQ(picked.i64, 42);
}

TEST_F(KVCScriptsTest, BufferWritesByIndexStopAtAFixedBuffersEnd)
{
    RValue size = RValue_MakeReal(2);
    RValue fixed = RValue_MakeReal(0);
    RValue alignment = RValue_MakeReal(1);
    RValue buffer = RValue_MakeUndefined();
    KVC_Call(self, self, &buffer, KVC_FN_BUFFER_CREATE, {&size, &fixed, &alignment});
    const int32_t index = RValue_ToInt32(&buffer);
    RValue code = RValue_MakeReal(200);
    // A write returns 0 when it succeeds and something else when refused. The buffer holds two
    // bytes, so two writes fill it and the third is turned away without an error being raised.
    EXPECT_EQ(KVC_BufferWrite(index, 1, &code), 0.0);
    EXPECT_EQ(KVC_BufferWrite(index, 1, &code), 0.0);
    EXPECT_NE(KVC_BufferWrite(index, 1, &code), 0.0) << "a fixed buffer refuses writes past its end";
    RValue ignored = RValue_MakeUndefined();
    KVC_Call(self, self, &ignored, KVC_FN_BUFFER_DELETE, {&buffer});
    try {
        // The index was saved before the delete and now names no buffer. Unlike a write past the
        // end, this raises a script error.
        KVC_BufferWrite(index, 1, &code);
        ADD_FAILURE() << "no error";
    } catch (const ScriptErrorThrown& e) {
        EXPECT_EQ(e.text, "Illegal Buffer Index " + std::to_string(index));
    }
}

// ---- The stored constants ----

uint64_t PackPath(const uint8_t* codes, size_t count)
{
    uint64_t hash = 0;
    for (size_t k = 0; k < count; ++k) {
        hash = (hash << 2) | codes[k];
    }
    return hash;
}

TEST_F(KVCScriptsTest, OnlyTheWinningPathReachesTheTargetAndItsKeyRevealsTheMessage)
{
    const size_t n = sizeof kGameWinningPath;
    ASSERT_EQ(n, 32u);
    // The arithmetic is unsigned so that the product wraps modulo 2 to the 64th, where signed
    // overflow would be undefined.
    const uint64_t multiplier = static_cast<uint64_t>(KVC_GetGameMultiplier());
    // Multiplying by an odd number modulo 2 to the 64th can be undone, so two different packed
    // paths cannot give the same product. That is why just one 32-code path reaches the target,
    // although only three changed paths are tried below.
    EXPECT_EQ(multiplier & 1, 1u);
    EXPECT_EQ(PackPath(kGameWinningPath, n) * multiplier, static_cast<uint64_t>(KVC_GetGameTarget()));
    int32_t count = 0;
    const int64_t* flag = KVC_GetEncryptedFlag(&count);
    ASSERT_EQ(count, 18);
    for (size_t changed : {size_t{0}, size_t{17}, n - 1}) {
        uint8_t other[32];
        std::memcpy(other, kGameWinningPath, n);
        // The mask keeps the changed code in range, turning 3 into 0, so it always differs from
        // the original.
        other[changed] = static_cast<uint8_t>((other[changed] + 1) & 3);
        EXPECT_NE(PackPath(other, n) * multiplier, static_cast<uint64_t>(KVC_GetGameTarget())) << changed;
    }

    SHA1Context sha;
    SHA1Reset(&sha);
    // The digest is taken over the 32 code bytes themselves, one byte per code, and not over the
    // packed 64-bit number.
    SHA1Input(&sha, kGameWinningPath, static_cast<int32_t>(n));
    ASSERT_EQ(SHA1Result(&sha), 1);
    // The key is the digest as text: 40 hex digits and the closing null.
    char key[41];
    SHA1_DigestText(&sha, key);
    std::vector<double> numbers(flag, flag + count);
    RValue data = Numbers(numbers);
    RValue codes = Rc4(key, &data);
    RValue* args[] = {&codes};
    RValue text = RValue_MakeUndefined();
    tdl_Script_bytes_to_string(self, self, text, 1, args);
    ASSERT_EQ(text.Kind(), KIND_STRING);
    const std::string message = text.str->text;
    EXPECT_EQ(message.size(), 18u);
    // Printable characters from first to last are the sign that the key was right, without the
    // test spelling the message out.
    for (char c : message) {
        EXPECT_TRUE(c >= 32 && c <= 126) << message;
    }
    for (RValue* v : {&data, &codes, &text}) {
        RValue_Free(v);
    }
}

// ---- Frames seen from a built-in ----

std::vector<std::string> g_framesSeen;

// Stands in for a built-in the compiled code calls: notes the frame list that debug_get_callstack
// reads, innermost first.
void ProbeFrames(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Clearing first means that only the latest call's frames are kept.
    g_framesSeen.clear();
    for (const StackTraceFrame* frame = StackTrace_GetHead(); frame != nullptr; frame = frame->previous) {
        g_framesSeen.push_back(std::string(frame->name) + ":" + std::to_string(frame->line));
    }
    Script_ReturnReal(result, 0.0);
}

TEST_F(KVCScriptsTest, ABuiltInCalledFromCompiledCodeSeesItsFramesInnermostFirst)
{
    // The probe is added after the load, so it gets its id from the registry by name. The next
    // test's load fills and binds the references again, which undoes the redirection.
    Function_Add("kvc_probe_frames", &ProbeFrames, 1);
    // ord's entry is pointed at the probe: string_to_bytes calls it on its statement at line 59.
    g_KVCFunctionRefs[KVC_FN_ORD].id = FunctionId("kvc_probe_frames");
    ASSERT_TRUE(Script_Prepare());
    const RValue* method = g_pGlobalObject->GetVarRef(Code_Variable_Find("string_to_bytes"));
    RValue text = RValue_MakeUndefined();
    // One character makes string_to_bytes call the probe for a single code.
    RValue_SetString(&text, "a");
    RValue* args[] = {&text};
    RValue bytes = RValue_MakeUndefined();
    const StackTraceFrame* before = StackTrace_GetHead();
    {
        // The caller's frame lives in an inner scope, so it is gone before the head is compared
        // with the one saved earlier.
        StackTraceScope caller("caller", 12);
        VM_CallMethod(g_pGlobalObject, g_pGlobalObject, &bytes, 1, method, args);
    }
    const std::vector<std::string> expected = {"tdl_Script_string_to_bytes:59", "caller:12"};
    EXPECT_EQ(g_framesSeen, expected);
    EXPECT_EQ(StackTrace_GetHead(), before);
    RValue_Free(&text);
    RValue_Free(&bytes);
}

TEST_F(KVCScriptsTest, AWithOverAnObjectWithoutInstancesRunsNoBodyAndRestoresSelfAndOther)
{
    // The iterator changes self and other through these pointers, so the test gives it locals and
    // compares them afterwards.
    CInstance* runningSelf = self;
    CInstance* runningOther = nullptr;
    const RValue scenery = RValue_MakeReal(3);
    int bodies = 0;
    KVCWithIterator iterator;
    // The loop never changes the count from KVC_WithBegin; it only decides whether the body runs
    // at all, and KVC_WithNext ends the loop.
    for (int32_t n = KVC_WithBegin(&iterator, &runningSelf, &runningOther, &scenery); n > 0;) {
        ++bodies;
        if (!KVC_WithNext(&iterator, &runningSelf, runningOther)) {
            break;
        }
    }
    // The end call is made even when no instance was found, because it pairs with KVC_WithBegin
    // and self and other must come back as they were, including a null other.
    KVC_WithEnd(&iterator, &runningSelf, &runningOther);
    EXPECT_EQ(bodies, 0);
    EXPECT_EQ(runningSelf, self);
    EXPECT_EQ(runningOther, nullptr);
}

}  // namespace
