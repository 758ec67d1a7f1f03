// Test scaffolding for script exceptions and error reports.
#include "Error/ErrorTestSupport.h"
#include "Files/Builtins/ScriptBuiltins.h"

#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Struct/InternalBuiltins.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/VM/ExceptionStruct.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMFrameSnapshot.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VM/VMTestReset.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/RoomChange.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Script/ScriptPerform.h"
#include "Platform/Console.h"
#include "Harness/Assembler.h"

#include <cstdio>
#include <regex>

// Runs small assembler programs in the real interpreter and gives tests the means to raise, catch
// and observe errors in them. A program's text becomes a code block with its labels resolved, the
// fixture keeps the block, and Run executes it in the loop asked for. Probe built-ins, registered
// once per process, let a program throw, count calls or enter the interpreter again. They share
// global variables with the tests, and the fixture's SetUp clears the call counter and nested code
// before each test.
int g_countCalls = 0;
CCode* g_enterCode = nullptr;
std::vector<std::string> g_consoleTexts;

// Valid indexes for err_text are 0 to 2. The last two hold format characters and a tab, which
// error output must carry as plain text.
const char* const kTexts[] = {"boom", "%s%n%d", "tab\there"};

namespace {

const char* ArgumentText(int argc, RValue* args, const char* fallback)
{
    // The fallback serves both a call without arguments and an argument for which no string text
    // is available.
    const char* text = argc > 0 ? RValue_StringText(&args[0]) : nullptr;
    return text != nullptr ? text : fallback;
}

void Raise(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    VM_Error("%s", ArgumentText(argc, args, "boom"));
}

void NativeThrow(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Bypasses VM_Error, so the value reaches the catcher as given, with no header or message
    // struct built around it.
    throw KVTDLException(argc > 0 ? args[0] : RValue_MakeUndefined());
}

void Count(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Counts before giving the result, so the first call gives 1.
    RValue_SetReal(&result, ++g_countCalls);
}

void Enter(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Starts a second VM_Execute inside the running one. The test must set g_enterCode first, as
    // SetUp clears it to null.
    VM_Execute(g_enterCode, nullptr, nullptr, &result, nullptr, 0, nullptr);
}

void Text(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A number may arrive as a 32-bit integer or as a real, depending on how the program pushed
    // it, and each kind is read from its own field.
    const auto k = argc > 0 ? static_cast<size_t>(args[0].Kind() == KIND_INT32 ? args[0].i32 : args[0].real) : 0;
    RValue_SetString(&result, kTexts[k]);
}

void ArgumentCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, VM_CurrentArgumentCount());
}

void Unset(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Releases what the result held before it is overwritten, since the plain assignment below
    // would not.
    RValue_Free(&result);
    result = RValue_MakeUnset();
}

void Handler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::printf("handler got %s\n", argc > 0 ? MemberText(args[0], "message").c_str() : "nothing");
    // Flushed at once, so that the line is out even if the process ends abruptly after the
    // handler.
    std::fflush(stdout);
    RValue_SetReal(&result, 7);
}

void Register()
{
    InternalBuiltins_Register();
    Function_Add("err_raise", &Raise, 1);
    Function_Add("err_native_throw", &NativeThrow, 1);
    Function_Add("err_count", &Count, 0);
    Function_Add("err_enter", &Enter, 0);
    Function_Add("err_text", &Text, 1);
    Function_Add("err_handler", &Handler, 1);
    Function_Add("err_argument_count", &ArgumentCount, 0);
    Function_Add("err_unset", &Unset, 0);
    // script_execute, as its family registers it (its calls of scripts open in the caller's frame).
    Function_Add("script_execute", &F_ScriptExecute, FUNCTION_ANY_ARGUMENTS, true);
    Script_SetExecuteBuiltin(&F_ScriptExecute);
}

void RecordConsoleText(const char* text)
{
    g_consoleTexts.emplace_back(text);
}

}  // namespace

const char* LoopName(Loop loop)
{
    return loop == Loop::Threaded ? "threaded" : "decode";
}

void ErrorsTest_Install()
{
    // The static's initialiser runs once per process, and the comma operator fixes its order:
    // variables, then interpreter, then built-ins. Later calls skip all of it.
    static const bool installed = (Code_Variable_Init(0, 0), VM_Init(), Register(), true);
    (void)installed;
}

void ErrorsTest_ResetState()
{
    VM_ResetRunStateForTests();
    Error_SetHeadless(false);
    Error_SetDialogsEnabled(true);
    Error_SetAllFatal(false);
    VM_SetWarningsAsErrors(false);
    VM_SetErrorHandler(nullptr);
    RValue none = RValue_MakeUndefined();
    RValue previous = RValue_MakeUndefined();
    // Installs undefined as the handler, which removes one set by a test. The old handler comes
    // back in "previous" and is freed here.
    Exception_SetUnhandledHandler(&none, &previous);
    RValue_Free(&previous);
    Event_SetCurrent(CurrentEvent{});
    Event_SetActionCounter(0);
    Run_SetPendingRoom(ROOM_PENDING_NONE);
    Debug_SetConnected(false);
}

std::unique_ptr<CCode> ErrorsTest_MakeCode(std::string_view text, const char* name, int32_t locals)
{
    // First pass: every {label} as 0, to learn the label offsets (the lengths do not change).
    const std::regex placeholder(R"(\{([A-Za-z_0-9]+)\})");
    const std::string source(text);
    Assembler first;
    EXPECT_TRUE(first.Assemble(std::regex_replace(source, placeholder, "0"))) << first.Error();
    std::string resolved;
    // Marks the end of the source copied so far; each round copies the text up to the placeholder,
    // adds the offset and moves past the closing brace.
    auto at = source.cbegin();
    for (std::sregex_iterator i(source.begin(), source.end(), placeholder), end; i != end; ++i) {
        resolved.append(at, source.cbegin() + i->position());
        const int32_t offset = first.LabelOffset((*i)[1].str());
        // EXPECT is used because ASSERT needs a function returning void. A misspelt label thus
        // fails the test but does not stop the assembly.
        EXPECT_GE(offset, 0) << "no label " << (*i)[1].str();
        resolved += std::to_string(offset);
        at = source.cbegin() + i->position() + i->length();
    }
    resolved.append(at, source.cend());
    Assembler assembler;
    EXPECT_TRUE(assembler.Assemble(resolved)) << assembler.Error();
    return std::unique_ptr<CCode>(assembler.MakeCode(name, locals, 0));
}

ConsoleCapture::ConsoleCapture() : m_hook(&Console_SetTextHook, &RecordConsoleText)
{
    // The list is shared by all captures, so a new one drops the texts of an earlier one. Use one
    // at a time.
    g_consoleTexts.clear();
}

std::string ConsoleCapture::Text() const
{
    std::string text;
    for (const std::string& part : g_consoleTexts) {
        text += part;
    }
    return text;
}

void ErrorsTest::SetUp()
{
    // Must come before the reset, which calls into the interpreter this initialises.
    ErrorsTest_Install();
    ErrorsTest_ResetState();
    g_countCalls = 0;
    g_enterCode = nullptr;
}

void ErrorsTest::TearDown()
{
    ErrorsTest_ResetState();
    // The script slots hold plain pointers to the blocks, so they are emptied before the blocks
    // are destroyed.
    Script_ClearCode();
    m_codes.clear();
}

CCode* ErrorsTest::Code(std::string_view text, const char* name, int32_t locals)
{
    m_codes.push_back(ErrorsTest_MakeCode(text, name, locals));
    // The fixture keeps ownership, and the pointer is good until TearDown. Adding further blocks
    // moves only the owning pointers, not the blocks.
    return m_codes.back().get();
}

CCode* ErrorsTest::Script(int32_t index, std::string_view text, int32_t locals)
{
    CCode* code = Code(text, "test_script", locals);
    Script_SetCode(index, code);
    return code;
}

RValue ErrorsTest::Run(CCode* code, Loop loop)
{
    // A connected debugger selects the decode loop, and without one the threaded loop runs.
    Debug_SetConnected(loop == Loop::Decode);
    RValue result = RValue_MakeUndefined();
    // Disconnects in a destructor so that it also happens when the program throws; otherwise the
    // next run would use the wrong loop.
    struct Disconnect {
        ~Disconnect() { Debug_SetConnected(false); }
    } disconnect;
    VM_Execute(code, nullptr, nullptr, &result, nullptr, 0, nullptr);
    return result;
}

const RValue* Member(const RValue& object, const char* name)
{
    // Values that are not structs give null, which lets the readers below report a failed check
    // instead of crashing.
    if (object.Kind() != KIND_OBJECT || object.obj == nullptr) {
        return nullptr;
    }
    return object.obj->FindVarByName(name);
}

std::string MemberText(const RValue& object, const char* name)
{
    const RValue* member = Member(object, name);
    const char* text = member != nullptr ? RValue_StringText(member) : nullptr;
    return text != nullptr ? text : "<none>";
}

double MemberNumber(const RValue& object, const char* name)
{
    const RValue* member = Member(object, name);
    // A missing member and one of another number kind both give -12345, a value the tests do not
    // expect, so the comparison fails visibly.
    return member != nullptr && member->Kind() == KIND_NUMBER ? member->real : -12345;
}

std::string PushInt(int32_t n)
{
    // The conversion turns the raw integer into a variable value, the form in which call arguments
    // are passed.
    return "push.i " + std::to_string(n) + "\nconv.i.v\n";
}

std::string TryHook(const char* catchLabel, const char* finallyLabel)
{
    auto offset = [](const char* label) {
        // An empty label becomes -1, meaning no such block. A name stays in braces, "caught"
        // giving "push.i {caught}", and is replaced by its offset in ErrorsTest_MakeCode.
        return label[0] == '\0' ? std::string("push.i -1\n") : "push.i {" + std::string(label) + "}\n";
    };
    // Argument 0 (the catch offset) lies on top: the finally offset is pushed first.
    return offset(finallyLabel) + "conv.i.v\n" + offset(catchLabel) + "conv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
}

std::string Call(const char* name, int32_t argumentCount)
{
    // Emits only the call: the arguments must already be pushed, the first one last. The result
    // stays on the stack for the program to use or drop.
    return "call.i " + std::string(name) + " " + std::to_string(argumentCount) + "\n";
}
