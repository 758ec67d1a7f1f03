// Benchmarks of the string built-ins over a 1 MB text against the same work in Lua 5.4, of
// string_length against strlen, and of number texts against the C library's "%.17g".
#include "BenchScript.h"
#include "Files/Builtins/MathFamily.h"
#include "Files/Code/Script.h"
#include "Files/Support/NumberFormat.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(TANDREL_LUA_ANCHOR)
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

// The text the search, replace and split benchmarks work on: 1 MB of short words and commas.
constexpr size_t kTextBytes = 1 << 20;
constexpr const char* kWords = "alpha beta gamma delta,";
// A needle that occurs only at the very end, so the search crosses the whole text.
constexpr const char* kLateNeedle = "omega!";

std::string MakeText(const char* unit)
{
    std::string text;
    while (text.size() + std::strlen(unit) <= kTextBytes) {
        text += unit;
    }
    return text;
}

const std::string& SearchText()
{
    static const std::string text = MakeText(kWords) + kLateNeedle;
    return text;
}

// Texts with two-byte characters among the ASCII ones, for counting characters.
const std::string& Utf8Text()
{
    static const std::string text = MakeText("h\xC3\xA9llo w\xC3\xB6rld ");
    return text;
}

// A registered built-in called the way the interpreter calls it, on a script core reset around it.
class BuiltinCaller {
public:
    BuiltinCaller(benchmark::State& state, const char* name)
    {
        Math_RegisterFunctions();
        const FunctionRecord* record = BenchScript_Builtin(state, name);
        m_function = record != nullptr ? record->function : nullptr;
    }
    ~BuiltinCaller()
    {
        for (RValue& v : m_args) {
            RValue_Free(&v);
        }
        RValue_Free(&m_result);
    }
    BuiltinCaller(const BuiltinCaller&) = delete;
    BuiltinCaller& operator=(const BuiltinCaller&) = delete;

    void AddText(const std::string& text)
    {
        RValue v = RValue_MakeUndefined();
        RValue_SetString(&v, text.c_str());
        m_args.push_back(v);
    }
    void AddNumber(double d) { m_args.push_back(RValue_MakeReal(d)); }
    // False when the built-in is missing (the benchmark is skipped).
    bool Ready() const { return m_function != nullptr; }
    const RValue& Call()
    {
        if (++m_calls % kCallsPerCollection == 0) {
            // The last result is let go first: nothing roots it, so the collection would free it.
            RValue_Free(&m_result);
            BenchScript_CollectGarbage();
        }
        m_function(m_result, nullptr, nullptr, static_cast<int>(m_args.size()), m_args.data());
        return m_result;
    }

private:
    BenchScriptScope m_scope;
    // The results each call dropped (string_split's arrays) are garbage no frame collects: collected
    // every kCallsPerCollection calls inside the timed loop, as a game's frames collect (a run of
    // hundreds of calls left 600 MB of 3 MB arrays for the end), and what is left when it ends.
    static constexpr int kCallsPerCollection = 16;
    BenchGarbageScope m_garbage;
    int m_calls = 0;
    BuiltinFunction m_function = nullptr;
    std::vector<RValue> m_args;
    RValue m_result = RValue_MakeUndefined();
};

void BM_StringReplaceAll(benchmark::State& state)
{
    BuiltinCaller call(state, "string_replace_all");
    if (!call.Ready()) {
        return;
    }
    call.AddText(SearchText());
    call.AddText("beta");
    call.AddText("BETA!");
    for (auto _ : state) {
        benchmark::DoNotOptimize(call.Call().str);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SearchText().size()));
}
BENCHMARK(BM_StringReplaceAll);

void BM_StringSplit(benchmark::State& state)
{
    BuiltinCaller call(state, "string_split");
    if (!call.Ready()) {
        return;
    }
    call.AddText(SearchText());
    call.AddText(",");
    for (auto _ : state) {
        benchmark::DoNotOptimize(call.Call().arr);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SearchText().size()));
}
BENCHMARK(BM_StringSplit);

void BM_StringPos(benchmark::State& state)
{
    BuiltinCaller call(state, "string_pos");
    if (!call.Ready()) {
        return;
    }
    call.AddText(kLateNeedle);
    call.AddText(SearchText());
    for (auto _ : state) {
        benchmark::DoNotOptimize(call.Call().real);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SearchText().size()));
}
BENCHMARK(BM_StringPos);

void BM_StringPlaceholders(benchmark::State& state)
{
    BuiltinCaller call(state, "string");
    if (!call.Ready()) {
        return;
    }
    call.AddText("{0} {1} {2} {3} {4} {5} {6} {7} {8} {9}");
    for (int i = 0; i < 10; ++i) {
        call.AddText("word" + std::to_string(i));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(call.Call().str);
    }
}
BENCHMARK(BM_StringPlaceholders);

void BM_StringLength(benchmark::State& state)
{
    BuiltinCaller call(state, "string_length");
    if (!call.Ready()) {
        return;
    }
    call.AddText(Utf8Text());
    for (auto _ : state) {
        benchmark::DoNotOptimize(call.Call().real);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Utf8Text().size()));
}
BENCHMARK(BM_StringLength);

void BM_StringLength_Anchor(benchmark::State& state)
{
    const char* text = Utf8Text().c_str();
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(std::strlen(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Utf8Text().size()));
}
BENCHMARK(BM_StringLength_Anchor);

// Numbers of both kinds scripts print: short decimals (coordinates, scores) and doubles spread over
// the whole exponent range, where the shortest digits need the most work.
constexpr int kNumberCount = 1024;
// Fixed so that every run prints the same numbers.
constexpr uint64_t kNumberSeed = 0x7D1A5EEDu;
// Room for the longest text of 17 significant digits with its sign and exponent.
constexpr int kNumberTextBytes = 48;

const std::vector<double>& NumberSet()
{
    static const std::vector<double> numbers = [] {
        std::vector<double> made;
        std::mt19937_64 random(kNumberSeed);
        while (static_cast<int>(made.size()) < kNumberCount) {
            const uint64_t bits = random();
            const double spread = std::bit_cast<double>(bits);
            made.push_back(static_cast<double>(bits % 100000) / 100.0);
            if (std::isfinite(spread) && spread != 0.0) {
                made.push_back(spread);
            }
        }
        made.resize(kNumberCount);
        return made;
    }();
    return numbers;
}

// Argument: the significant digits asked for (0 is the shortest text that reads back).
void BM_NumberText(benchmark::State& state)
{
    const int precision = static_cast<int>(state.range(0));
    char text[kNumberTextBytes];
    for (auto _ : state) {
        for (double value : NumberSet()) {
            benchmark::DoNotOptimize(Number_FormatShortest(text, value, precision, sizeof(text)));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kNumberCount));
}
BENCHMARK(BM_NumberText)->Arg(0)->Arg(17);

// The same texts for both arguments, so that each case has its twin.
void BM_NumberText_Anchor(benchmark::State& state)
{
    char text[kNumberTextBytes];
    for (auto _ : state) {
        for (double value : NumberSet()) {
            benchmark::DoNotOptimize(std::snprintf(text, sizeof(text), "%.17g", value));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kNumberCount));
}
BENCHMARK(BM_NumberText_Anchor)->Arg(0)->Arg(17);

#if defined(TANDREL_LUA_ANCHOR)

// The same work in Lua: each function takes the text (and what it needs) and returns its result.
const char* const kLuaPrograms = R"lua(
local P = {}
function P.replace(s) return (string.gsub(s, "beta", "BETA!")) end
function P.split(s)
  local t = {}
  for w in string.gmatch(s, "([^,]*)") do t[#t + 1] = w end
  return t
end
function P.pos(s, needle) return string.find(s, needle, 1, true) end
function P.placeholders(a, b, c, d, e, f, g, h, i, j)
  return string.format("%s %s %s %s %s %s %s %s %s %s", a, b, c, d, e, f, g, h, i, j)
end
return P
)lua";

// A Lua state holding the programs' table and the arguments of one program.
class LuaCall {
public:
    explicit LuaCall(const char* program)
    {
        m_state = luaL_newstate();
        luaL_openlibs(m_state);
        luaL_loadstring(m_state, kLuaPrograms);
        lua_call(m_state, 0, 1);
        lua_getfield(m_state, -1, program);
        m_function = luaL_ref(m_state, LUA_REGISTRYINDEX);
    }
    ~LuaCall() { lua_close(m_state); }
    LuaCall(const LuaCall&) = delete;
    LuaCall& operator=(const LuaCall&) = delete;

    void AddText(const std::string& text)
    {
        lua_pushlstring(m_state, text.data(), text.size());
        m_args.push_back(luaL_ref(m_state, LUA_REGISTRYINDEX));
    }
    void Call()
    {
        lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_function);
        for (int arg : m_args) {
            lua_rawgeti(m_state, LUA_REGISTRYINDEX, arg);
        }
        lua_call(m_state, static_cast<int>(m_args.size()), 1);
        lua_pop(m_state, 1);
    }

private:
    lua_State* m_state = nullptr;
    int m_function = 0;
    std::vector<int> m_args;
};

void BM_StringReplaceAll_Anchor(benchmark::State& state)
{
    LuaCall call("replace");
    call.AddText(SearchText());
    for (auto _ : state) {
        call.Call();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SearchText().size()));
}
BENCHMARK(BM_StringReplaceAll_Anchor);

void BM_StringSplit_Anchor(benchmark::State& state)
{
    LuaCall call("split");
    call.AddText(SearchText());
    for (auto _ : state) {
        call.Call();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SearchText().size()));
}
BENCHMARK(BM_StringSplit_Anchor);

void BM_StringPos_Anchor(benchmark::State& state)
{
    LuaCall call("pos");
    call.AddText(SearchText());
    call.AddText(kLateNeedle);
    for (auto _ : state) {
        call.Call();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SearchText().size()));
}
BENCHMARK(BM_StringPos_Anchor);

void BM_StringPlaceholders_Anchor(benchmark::State& state)
{
    LuaCall call("placeholders");
    for (int i = 0; i < 10; ++i) {
        call.AddText("word" + std::to_string(i));
    }
    for (auto _ : state) {
        call.Call();
    }
}
BENCHMARK(BM_StringPlaceholders_Anchor);

#endif

}  // namespace
