// The overlay console without its window: tokens, commands run by name with their argument forms and errors, completion names and their order, the history and the pop-up's list.
#include "Harness/ConsoleCapture.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/GameStringList.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/CCode.h"
#include "Files/Code/Script.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/VM/ExceptionStruct.h"
#include "Files/Debug/Overlay/DebugConsole.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptTable.h"
#include "Files/Support/GameData.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What con_record was called with, each argument as "kind:text".
std::vector<std::string> g_recorded;

// Gives a value as its kind name, a colon and a text chosen by kind. Objects and references are
// handled first, since they have no useful text or number of their own: a struct is either the
// global object or just "object", and a reference becomes its asset type and index, as in
// "ref:object 0". Other values give their string or, without one, their number through
// std::to_string, which is why 2.5 reads "2.500000" and true reads "1.000000".
std::string Describe(const RValue& value)
{
    std::string text;
    if (value.Kind() == KIND_OBJECT) {
        text = value.obj == g_pGlobalObject ? "global" : "object";
    } else if (value.Kind() == KIND_REF) {
        int32_t type = -1;
        const int32_t index = Asset_FromRef(value, &type);
        text = std::string(Asset_TypeName(type)) + " " + std::to_string(index);
    } else {
        const char* s = RValue_StringText(&value);
        text = s != nullptr ? s : std::to_string(RValue_ToReal(&value));
    }
    return std::string(RValue_KindName(&value)) + ":" + text;
}

// Replaces the recorded list with the arguments of this call, stored as text so that nothing
// refers to args after the return. The string result is what the console prints for the command.
BUILTIN_FUNCTION(ConRecord)
{
    g_recorded.clear();
    for (int k = 0; k < argc; ++k) {
        g_recorded.push_back(Describe(args[k]));
    }
    RValue_InitString(&result, "recorded");
}

BUILTIN_FUNCTION(ConThrow)
{
    const char* stack[] = {"tdl_Script_outer (line 3)", "tdl_Script_inner (line 9)"};
    RValue exception = RValue_MakeUndefined();
    ExceptionStruct_Create(&exception, "it broke", "long", "scr", 3, stack, 2);
    // The exception object is built first and the local value freed after it, because nothing
    // behind the throw would run. The thrown object therefore has to keep its own hold on the
    // value.
    const KVTDLException thrown(exception);
    RValue_Free(&exception);
    throw thrown;
}

// Throws something that carries no script message or stack, so the console has to fall back on its
// general error text.
BUILTIN_FUNCTION(ConThrowOther)
{
    throw std::runtime_error("not a script exception");
}

// Getter of a built-in variable that reads as 42, so a command line can name a variable as well as
// a function.
bool ConLevel(CInstance*, int32_t, RValue* out)
{
    RValue_SetReal(out, 42);
    return true;
}

// Gives each test a console world with one script, one object, a global struct, and a few
// functions and a variable whose names begin with "con_". The functions and the variable are
// registered once and stay for later tests, while the scripts and the global object are made anew
// for each test.
class DebugConsoleTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        int32_t found = -1;
        // The function table outlasts a test, so finding con_record means that all five were added
        // earlier. Adding them again for each test would repeat the names.
        if (!Function_Find("con_record", &found)) {
            Function_Add("con_record", &ConRecord, -1);
            Function_Add("con_throw", &ConThrow, 0);
            Function_Add("con_throw_other", &ConThrowOther, 0);
            // Two names containing @, at the start and inside, which completion must leave out.
            Function_Add("@@con_hidden", &ConRecord, 0);
            Function_Add("c@on_hidden", &ConRecord, 0);
        }
        if (Variable_BuiltIn_Find("con_level") < 0) {
            Variable_BuiltIn_Add("con_level", &ConLevel, nullptr);
        }
        // The test's own struct takes the place of the global object. TearDown puts the saved
        // pointer back before it frees the struct, so the global pointer is not left on a freed
        // object.
        m_savedGlobal = g_pGlobalObject;
        g_pGlobalObject = Struct_Create(&m_global);
        Script_Init();
        // The table needs its slot before script 0 can be stored in it, and the script has to be
        // there before Script_Get(0) can mark its code as owned.
        Script_ResizeTable(1);
        Script_SetScript(0, new CScript("con_seven"));
        Script_AddName("con_seven");
        Script_SetCode(0, DispatchTest_MakeCode("push.i 7\nconv.i.v\nret.v\n", "con_seven"));
        Script_Get(0)->ownsCode = true;
        AddObject(0, "con_player");
        g_recorded.clear();
    }
    void TearDown() override
    {
        Script_Free();
        g_pGlobalObject = m_savedGlobal;
        RValue_Free(&m_global);
        DispatchTest::TearDown();
    }

    // Runs the line as the console does and gives the printed output.
    static std::string Run(const char* line)
    {
        // Tokenizing writes into the line, so it works on a copy. The tokens point into that copy,
        // which has to live until Execute returns.
        std::string copy = line;
        std::vector<char*> tokens = DebugConsole_Tokenize(copy.data());
        return DebugConsole_Execute(static_cast<int32_t>(tokens.size()), tokens.data());
    }

    KVObjectBase* m_savedGlobal = nullptr;
    RValue m_global = RValue_MakeUndefined();
};

TEST(DebugConsoleTokens, SplitOnBlanksOutsideQuotesKeepingTheQuotes)
{
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    };
    // A quote only switches splitting off and on and does not start a token, so a"b c"d stays
    // whole. An unclosed quote keeps everything up to the end of the line, blanks included, and
    // blank lines give no tokens at all.
    const Case cases[] = {
        {"", {}},
        {" \t  ", {}},
        {"room_goto_next", {"room_goto_next"}},
        {"  f  a\tb ", {"f", "a", "b"}},
        {"show_debug_message \"two words\"", {"show_debug_message", "\"two words\""}},
        {"f a\"b c\"d e", {"f", "a\"b c\"d", "e"}},
        {"f \"never closed  x", {"f", "\"never closed  x"}},
        {"f \"\" \"", {"f", "\"\"", "\""}},
    };
    for (const Case& c : cases) {
        std::string copy = c.line;
        const std::vector<char*> tokens = DebugConsole_Tokenize(copy.data());
        std::vector<std::string> texts(tokens.begin(), tokens.end());
        EXPECT_EQ(texts, c.tokens) << "line: " << c.line;
        // Tokens are cut inside the line itself.
        for (char* token : tokens) {
            // A token must point into the copied line and not at separate storage, so it is valid
            // only as long as that line.
            EXPECT_TRUE(token >= copy.data() && token < copy.data() + copy.size());
        }
    }
}

TEST_F(DebugConsoleTest, CommandsRunByNameWithEachArgumentForm)
{
    struct Case {
        const char* line;
        std::string output;
        std::vector<std::string> arguments;  // what con_record received
    };
    // An argument that names an object or a script arrives as a reference, with script 0 showing
    // as 100000. The words true and false become bools, 2.5 a number, and a word that matches
    // nothing, like plain, stays a string.
    const Case cases[] = {
        {"con_record \"two words\"", "recorded", {"string:two words"}},
        {"con_record global", "recorded", {"struct:global"}},
        {"con_record con_player con_seven true false 2.5 plain", "recorded",
         {"ref:object 0", "ref:script 100000", "bool:1.000000", "bool:0.000000", "number:2.500000", "string:plain"}},
        // A lone quote is the empty text; an unclosed one keeps what follows it.
        {"con_record \"", "recorded", {"string:"}},
        {"con_record \"open 1", "recorded", {"string:open 1"}},
        {"con_seven", "7", {}},
        {"con_level", "42", {}},
        {"nothing_here 1 2", "ERROR : unknown command \"nothing_here\"", {}},
        {"con_throw", "ERROR : it broke\ntdl_Script_outer (line 3)\ntdl_Script_inner (line 9)\n", {}},
        {"con_throw_other", "ERROR : unhandled exception", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Lines that do not reach con_record expect an empty list, so the arguments of the case
        // before must be gone.
        g_recorded.clear();
        ConsoleCapture errors(&ErrorConsole);
        EXPECT_EQ(Run(c.line), c.output);
        // Execute both returns its output and writes it to the error console with a line break
        // added. The output of con_throw already ends in one and so gets a second.
        EXPECT_EQ(errors.Text(), c.output + "\n");
        EXPECT_EQ(g_recorded, c.arguments);
    }
}

TEST_F(DebugConsoleTest, CandidatesComeFromEveryNameSetInTheirOrder)
{
    // Only con_text adds a name. The others drop out for a blank, an @, a line break, being listed
    // already as a function, or not containing the word.
    const GameStringList strings({"con_text", "con_ with space", "con_@at", "con_record", "line\ncon_", "unrelated"});
    std::vector<const char*> found;
    DebugConsole_FindCandidates("con_", found);
    const std::vector<std::string> names(found.begin(), found.end());
    // Scripts are not offered; a string equal to a listed name is not listed twice.
    const std::vector<std::string> expected = {"con_text", "con_level", "con_throw", "con_player", "con_record",
                                               "con_throw_other"};
    // All six begin with the word, so length decides: con_text with 8 characters, then two names
    // of 9, two of 10 and one of 15. Names of equal length follow in byte order.
    EXPECT_EQ(names, expected);
    // The game's string points into the game data itself.
    const auto text = std::find_if(found.begin(), found.end(), [](const char* n) { return std::strcmp(n, "con_text") == 0; });
    ASSERT_NE(text, found.end());
    // The candidate is a pointer and not a copy, so it is valid only while that game data is
    // loaded.
    EXPECT_TRUE(GameData_Contains(*text));

    struct Order {
        const char* a;
        const char* b;
        bool aFirst;
    };
    const Order orders[] = {
        {"conx", "acon", true},     // beginning with the word beats being shorter
        {"acon", "conxyz", false},
        {"ab_con", "b_con", false}, // among the rest shorter first
        {"con_b", "con_a", false},  // equal length: byte order
        {"con_A", "con_a", true},
    };
    for (const Order& o : orders) {
        EXPECT_EQ(DebugConsole_CompareCandidates("con", o.a, o.b), o.aFirst) << o.a << " / " << o.b;
    }
}

TEST_F(DebugConsoleTest, CompletionOpensFollowsTheWordAndClosesOnAnEmptyList)
{
    DebugConsoleState state;
    DebugConsole_Complete(state, "c", 1);  // one letter is too short
    EXPECT_FALSE(state.popupOpen);
    const char* line = "show con_th";
    // The third argument is the length of the line. Only the last word, con_th, is completed,
    // which leaves con_throw and con_throw_other.
    DebugConsole_Complete(state, line, static_cast<int32_t>(std::strlen(line)));
    EXPECT_TRUE(state.popupOpen);
    EXPECT_EQ(state.highlighted, 0);
    ASSERT_EQ(state.candidates.size(), 2u);
    EXPECT_STREQ(state.candidates[0], "con_throw");
    DebugConsole_MoveHighlight(state, true);  // up from the first wraps to the last
    EXPECT_EQ(state.highlighted, 1);
    DebugConsole_MoveHighlight(state, false);
    EXPECT_EQ(state.highlighted, 0);
    // Typing on until nothing matches closes the pop-up; Up and Down then have no list to wrap over.
    DebugConsole_Complete(state, "show con_thx", 12);
    EXPECT_FALSE(state.popupOpen);
    EXPECT_TRUE(state.candidates.empty());
    DebugConsole_MoveHighlight(state, true);
    EXPECT_EQ(state.highlighted, -1);
    EXPECT_FALSE(state.popupOpen);
}

TEST_F(DebugConsoleTest, CandidatesFromTheGameStringsGoWithTheGame)
{
    DebugConsoleState state;
    {
        // The strings exist only inside this block. After it the candidate would point into data
        // that is gone, so stale candidates have to be dropped before the list is used again.
        const GameStringList strings({"con_text"});
        DebugConsole_Complete(state, "con_te", 6);
        ASSERT_TRUE(state.popupOpen);
        DebugConsole_ForgetStaleCandidates(state);
        EXPECT_EQ(state.candidates.size(), 1u);  // the same game: kept
    }
    DebugConsole_ForgetStaleCandidates(state);
    // The only candidate came from the game strings. With it gone the list is empty, so the pop-up
    // closes and the highlight goes back to -1.
    EXPECT_TRUE(state.candidates.empty());
    EXPECT_FALSE(state.popupOpen);
    EXPECT_EQ(state.highlighted, -1);
}

TEST_F(DebugConsoleTest, HistoryRecallsWrapsAndSkipsBlankLines)
{
    DebugConsoleState state;
    EXPECT_EQ(DebugConsole_StepHistory(state, true), nullptr);  // nothing to recall
    EXPECT_EQ(DebugConsole_StepHistory(state, false), nullptr);
    ConsoleCapture errors(&ErrorConsole);
    DebugConsole_Submit(state, "con_seven");
    DebugConsole_Submit(state, "   ");
    DebugConsole_Submit(state, "con_level");
    // A submitted line is echoed after a > and followed by its output. The blank line leaves no
    // echo, no output and no history entry.
    EXPECT_EQ(errors.Text(), ">con_seven\n7\n>con_level\n42\n");
    ASSERT_EQ(state.history.size(), 2u);
    // Up starts at the newest of the two entries, goes on to the oldest and then wraps round to
    // the newest.
    const std::vector<std::string> ups = {"con_level", "con_seven", "con_level"};
    for (const std::string& expected : ups) {
        EXPECT_STREQ(DebugConsole_StepHistory(state, true), expected.c_str());
    }
    EXPECT_STREQ(DebugConsole_StepHistory(state, false), "con_seven");  // past the last: the first
    DebugConsole_Submit(state, "con_seven");
    // Submitting a line puts the cursor back to none, so the next step starts afresh and not from
    // the entry recalled before.
    EXPECT_EQ(state.historyCursor, -1);
    EXPECT_STREQ(DebugConsole_StepHistory(state, false), "con_seven");  // from none: the last
}

}  // namespace
