// DebugConsole: tokenising and running command lines, finding and ordering completion names, moving through the history.
#include "Files/Debug/Overlay/DebugConsole.h"

#include "Files/Builtins/ResourceFamily.h"
#include "Files/Builtins/ScriptBuiltins.h"
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Splits a typed line into tokens, runs the first one as a function, script or built-in variable,
// and prints the outcome on the error console. DebugConsole_Submit drives that path on a private
// copy of the line. Completion takes the word before the cursor, gathers matching names from
// functions, variables, objects and game strings, and opens the pop-up on the sorted list. The
// candidates are borrowed pointers, so DebugConsole_ForgetStaleCandidates has to run before they
// are read again once the game's strings may have changed. What must last between calls is kept in
// the caller's DebugConsoleState.
bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The cast tests nothing; ReadBuiltinVariable looks at the object's kind before it reads a
// per-instance variable.
CInstance* GlobalInstance()
{
    return static_cast<CInstance*>(g_pGlobalObject);
}

// A token in double quotes is the text between them; a lone quote is the empty text, and a token
// that opens a quote without closing it keeps everything after the quote.
std::string Unquoted(const char* token)
{
    const size_t length = std::strlen(token);
    // The token must begin with a quote. For "ab" in quotes the length is 4 and end is 3, which
    // leaves 2 characters from index 1. A lone quote has end 1 and leaves none.
    const size_t end = length >= 2 && token[length - 1] == '"' ? length - 1 : length;
    return std::string(token + 1, end - 1);
}

// The order of the tests decides the type: a quoted 12 is text while a bare 12 is a number, and an
// asset's name wins over the boolean words and numbers. Whatever matches nothing is passed as
// text, so simple strings need no quotes. The caller frees the value.
RValue ArgumentOf(const char* token)
{
    RValue value = RValue_MakeUndefined();
    if (token == nullptr) {
        return value;
    }
    double number = 0.0;
    if (token[0] == '"') {
        RValue_InitString(&value, Unquoted(token).c_str());
    } else if (std::strcmp(token, "global") == 0) {
        RValue_SetObject(&value, g_pGlobalObject);
    } else if (Asset_GetIndexFromName(token, value)) {
        // value is the asset reference
    } else if (std::strcmp(token, "true") == 0 || std::strcmp(token, "false") == 0) {
        value = RValue_MakeBool(token[0] == 't');
    } else if (String_ParseReal(token, &number)) {
        value = RValue_MakeReal(number);
    } else {
        RValue_InitString(&value, token);
    }
    return value;
}

// The text a variable of an exception struct holds, or nothing.
const RValue* ExceptionField(const RValue& exception, const char* name)
{
    const int32_t id = Code_Variable_Find(name);
    // A negative id means that no variable of this name is known. The result points into the
    // exception's object and must not outlive it.
    if (exception.Kind() != KIND_OBJECT || exception.obj == nullptr || id < 0) {
        return nullptr;
    }
    return exception.obj->FindVar(id);
}

void AppendExceptionText(TextBuilder& text, const RValue& exception)
{
    text.Append("ERROR : ");
    if (const RValue* message = ExceptionField(exception, "message")) {
        text.AppendValue(message);
    }
    text.Append("\n");
    const RValue* stack = ExceptionField(exception, "stacktrace");
    if (stack == nullptr || stack->Kind() != KIND_ARRAY || stack->arr == nullptr) {
        return;
    }
    for (int32_t k = 0; k < RefArray_Length(stack->arr); ++k) {
        const RValue* line = RefArray_ElementAt(stack->arr, k);
        // An element that is not a string still takes its line, which stays empty.
        if (line->Kind() == KIND_STRING) {
            text.AppendValue(line);
        }
        text.Append("\n");
    }
}

// A built-in variable's value: process-wide ones through their getter, per-instance ones as the
// global instance holds them (nothing when it is no instance).
std::string ReadBuiltinVariable(int32_t id)
{
    RValue value = RValue_MakeUnset();
    // Ids below the instance count are the per-instance variables, so only they need the global
    // object to be an instance.
    if (id >= Variable_BuiltIn_InstanceCount()) {
        Variable_BuiltIn_Get(GlobalInstance(), id, 0, &value);
    } else if (g_pGlobalObject != nullptr && g_pGlobalObject->kind == OBJECT_KIND_INSTANCE) {
        Variable_BuiltIn_Get(GlobalInstance(), id, 0, &value);
    }
    TextBuilder text;
    text.AppendValue(&value);
    RValue_Free(&value);
    return text.Text();
}

std::string Call(int32_t id, int32_t count, char* const* tokens)
{
    std::vector<RValue> values(static_cast<size_t>(count));
    // The first value carries the id of what to run, and the tokens after the name follow it. A
    // line "f 1 2" has count 3 and passes {id, 1, 2}. The count must be at least 1, which
    // DebugConsole_Execute checks.
    values[0] = RValue_MakeReal(id);
    for (int32_t k = 1; k < count; ++k) {
        values[static_cast<size_t>(k)] = ArgumentOf(tokens[k]);
    }
    RValue result = RValue_MakeUndefined();
    TextBuilder text;
    try {
        F_ScriptExecute(result, GlobalInstance(), GlobalInstance(), count, values.data());
        text.AppendValue(&result);
    } catch (const KVTDLException& thrown) {
        AppendExceptionText(text, thrown.Value());
    } catch (...) {
        // Drops any text already appended, so that the error stands alone.
        text.Free();
        text.Append("ERROR : unhandled exception");
    }
    RValue_Free(&result);
    for (RValue& value : values) {
        RValue_Free(&value);
    }
    return text.Text();
}

// A name as the completion list orders it: names beginning with the word first, then shorter
// names, then byte order.
struct CandidateKey {
    std::string_view name;
    bool starts;
};

// With the word "in", "instance" goes before "min" although it is longer, because it begins with
// the word; "int" goes before "instance" by length.
bool Before(const CandidateKey& a, const CandidateKey& b)
{
    if (a.starts != b.starts) {
        return a.starts;
    }
    if (a.name.size() != b.name.size()) {
        return a.name.size() < b.name.size();
    }
    return a.name < b.name;
}

// The game's strings that could be names: no spaces, line ends or "@".
bool CouldBeName(const char* text)
{
    return std::strpbrk(text, " \r\n@") == nullptr;
}

}  // namespace

// The tokens point into text, which must outlive them and is changed by the call. The line a "b c"
// d gives three tokens, the second with its quotes and inner space.
std::vector<char*> DebugConsole_Tokenize(char* text)
{
    std::vector<char*> tokens;
    char* p = text;
    while (p != nullptr && *p != '\0') {
        while (*p != '\0' && IsBlank(*p)) {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        tokens.push_back(p);
        bool quoted = false;
        while (*p != '\0' && (quoted || !IsBlank(*p))) {
            // A quote that is never closed keeps the rest of the line, blanks included, in one
            // token.
            quoted = *p == '"' ? !quoted : quoted;
            ++p;
        }
        // The blank after the token becomes its terminator. At the end of the line the existing
        // terminator serves.
        if (*p != '\0') {
            *p++ = '\0';
        }
    }
    return tokens;
}

std::string DebugConsole_Execute(int32_t count, char* const* tokens)
{
    if (count < 1 || tokens == nullptr || tokens[0] == nullptr) {
        return {};
    }
    const char* name = tokens[0];
    int32_t id = -1;
    // A built-in function hides a script of the same name, and both hide a built-in variable.
    if (!Function_Find(name, &id)) {
        id = Script_FindId(name);
    }
    std::string output;
    if (id >= 0) {
        output = Call(id, count, tokens);
    } else if (const int32_t variable = Variable_BuiltIn_Find(name); variable >= 0) {
        // Further tokens are ignored here: a variable is read, not set.
        output = ReadBuiltinVariable(variable);
    } else {
        output = std::string("ERROR : unknown command \"") + name + "\"";
    }
    ErrorConsole->Output("%s\n", output.c_str());
    return output;
}

bool DebugConsole_CompareCandidates(std::string_view word, const char* a, const char* b)
{
    const std::string_view left(a);
    const std::string_view right(b);
    // A name shorter than the word yields a shorter substr, which compares unequal, so it needs no
    // length check.
    return Before(CandidateKey{left, left.substr(0, word.size()) == word},
                  CandidateKey{right, right.substr(0, word.size()) == word});
}

void DebugConsole_FindCandidates(std::string_view word, std::vector<const char*>& out)
{
    // Each match with what orders it, found once, and whether it came from the game's strings
    // (those give way to an equal name of the other sets).
    struct Match {
        CandidateKey key;
        bool fromStrings;
    };
    std::vector<Match> matches;
    auto offer = [&](const char* name, bool fromStrings) {
        if (name == nullptr) {
            return;
        }
        const std::string_view text(name);
        const size_t at = text.find(word);
        if (at != std::string_view::npos && (!fromStrings || CouldBeName(name))) {
            matches.push_back(Match{CandidateKey{text, at == 0}, fromStrings});
        }
    };
    for (int32_t k = 0; k < Function_Count(); ++k) {
        const char* name = Function_GetRecord(k)->name;
        // Names with "@" as their first or second character are left out. Testing for the empty
        // name first keeps name[1] from being read past its terminator.
        if (name != nullptr && name[0] != '@' && (name[0] == '\0' || name[1] != '@')) {
            offer(name, false);
        }
    }
    for (int32_t k = 0; k < Variable_BuiltIn_Count(); ++k) {
        const BuiltinVariable* variable = Variable_BuiltIn_Get(k);
        offer(variable != nullptr ? variable->name : nullptr, false);
    }
    for (int32_t k = 0; k < Object_GetCount(); ++k) {
        const CObject* object = Object_Find(k);
        offer(object != nullptr ? object->name : nullptr, false);
    }
    for (uint32_t k = 0; k < GameData_GetStringCount(); ++k) {
        offer(GameData_GetString(k, nullptr), true);
    }
    // The order of DebugConsole_CompareCandidates; among equal names the other sets' come first.
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        // Equal names have equal keys: the other sets' one goes first.
        return a.key.name != b.key.name ? Before(a.key, b.key) : !a.fromStrings && b.fromStrings;
    });
    out.clear();
    // Sorting made equal names neighbours with the game's strings last, so one look back is
    // enough. A function and two game strings all called "foo" give one entry, while a function
    // and an object of the same name give two.
    for (size_t k = 0; k < matches.size(); ++k) {
        // A game string equal to the name before it (of any set) is listed already.
        if (matches[k].fromStrings && k > 0 && matches[k - 1].key.name == matches[k].key.name) {
            continue;
        }
        // The view spans the whole source string, so its data is still zero-terminated.
        out.push_back(matches[k].key.name.data());
    }
}

int32_t DebugConsole_WordStart(const char* text, int32_t cursor)
{
    // In "foo bar" with the cursor at 7 the result is 4. The cursor must lie within the text, and
    // quotes do not join words here as they do in DebugConsole_Tokenize.
    int32_t start = cursor;
    while (start > 0 && !IsBlank(text[start - 1])) {
        --start;
    }
    return start;
}

void DebugConsole_ClosePopup(DebugConsoleState& state)
{
    // The candidates and the last completed length are kept, so a word of that same length does
    // not reopen the pop-up.
    state.popupOpen = false;
    state.accepted = -1;
    state.highlighted = -1;
}

void DebugConsole_Complete(DebugConsoleState& state, const char* text, int32_t cursor)
{
    const int32_t start = DebugConsole_WordStart(text, cursor);
    const int32_t length = cursor - start;
    // Makes a repeated call with an unchanged word do nothing, so the search over all names is not
    // run again and the highlight stays.
    if (length < DEBUG_CONSOLE_MIN_WORD || length == state.lastCompletedLength) {
        return;
    }
    state.lastCompletedLength = length;
    DebugConsole_FindCandidates(std::string_view(text + start, static_cast<size_t>(length)), state.candidates);
    state.candidatesGeneration = GameData_GetStringsGeneration();
    if (state.candidates.empty()) {
        // Typing emptied the list: nothing is left to highlight.
        DebugConsole_ClosePopup(state);
        return;
    }
    state.popupOpen = true;
    state.highlighted = 0;
    state.focusRequest = true;
}

void DebugConsole_MoveHighlight(DebugConsoleState& state, bool up)
{
    const auto count = static_cast<int32_t>(state.candidates.size());
    if (count == 0) {
        DebugConsole_ClosePopup(state);
        return;
    }
    // The remainder of a negative number is negative in C++, so count is added and the remainder
    // taken again. From 0 upwards in a list of 3: -1 % 3 = -1, plus 3 is 2, the last entry.
    state.highlighted = ((state.highlighted + (up ? -1 : 1)) % count + count) % count;
    state.scrollToHighlight = true;
}

const char* DebugConsole_StepHistory(DebugConsoleState& state, bool up)
{
    const auto count = static_cast<int32_t>(state.history.size());
    if (count == 0) {
        return nullptr;
    }
    int32_t& cursor = state.historyCursor;
    // With no cursor yet, either direction starts at the newest line.
    if (cursor < 0) {
        cursor = count - 1;
    } else if (up) {
        cursor = cursor > 0 ? cursor - 1 : count - 1;
    } else {
        cursor = cursor + 1 < count ? cursor + 1 : 0;
    }
    // The pointer belongs to the history entry and is good only until the history changes.
    return state.history[static_cast<size_t>(cursor)].c_str();
}

void DebugConsole_ForgetStaleCandidates(DebugConsoleState& state)
{
    if (state.candidatesGeneration != GameData_GetStringsGeneration()) {
        state.candidates.clear();
        // Forgetting the length lets the same word be searched again in the new strings.
        state.lastCompletedLength = -1;
        state.candidatesGeneration = GameData_GetStringsGeneration();
        DebugConsole_ClosePopup(state);
    }
}

void DebugConsole_Submit(DebugConsoleState& state, const char* line)
{
    // Tokenising writes terminators into its buffer, so it works on a copy and the history and
    // echo get the line whole. A null line becomes "", yields no tokens, and so never reaches the
    // uses of line below.
    std::string copy = line != nullptr ? line : "";
    std::vector<char*> tokens = DebugConsole_Tokenize(copy.data());
    if (!tokens.empty()) {
        state.history.emplace_back(line);
        ErrorConsole->Output(">%s\n", line);
        DebugConsole_Execute(static_cast<int32_t>(tokens.size()), tokens.data());
    }
    // The next step through the history starts again at the newest line, after a blank line too.
    state.historyCursor = -1;
    DebugConsole_ClosePopup(state);
}
