// The interpreter benchmarks' anchor: the same programs written in Lua 5.4, timed inside the process (start-up left out).
//
// Each runs under the name of the interpreter benchmark it anchors plus "_Anchor" and the same
// argument, so that scripts/run-bench.sh prints the ratio of the two. Lua is built from Debian's
// lua5.4 source with the project's compiler by scripts/build-lua-anchor.sh; without it (CI) this
// file holds nothing.
#if defined(TANDREL_LUA_ANCHOR)

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// The sizes of the interpreter benchmark's programs (InterpreterBench.cpp).
constexpr int kLoopCount = 10000000;
constexpr int kFibArgument = 25;
constexpr int kArrayLength = 1000000;
constexpr int kStringLength = 100000;
constexpr int kCallLoopCount = 1000000;

// bench_array(n): a table of n zeros, made natively as the byte-code program's bench_array is.
int BenchArray(lua_State* state)
{
    const auto length = static_cast<int>(luaL_checkinteger(state, 1));
    lua_createtable(state, length, 0);
    for (int i = 1; i <= length; ++i) {
        lua_pushnumber(state, 0);
        lua_rawseti(state, -2, i);
    }
    return 1;
}

// The programs, each a function of the chunk's table taking n: the same algorithms as the byte code.
const char* const kPrograms = R"(
local P = {}
function P.counting(n)
  local sum, i = 0, 0
  while i < n do
    sum = sum + i
    i = i + 1
  end
  return sum
end
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
P.fib = fib
function P.array(n, grow)
  local a = bench_array(grow and 0 or n)
  local i = 0
  while i < n do
    a[i + 1] = i
    i = i + 1
  end
  local sum = 0
  i = 0
  while i < n do
    sum = sum + a[i + 1]
    i = i + 1
  end
  return sum
end
function P.methods(n)
  local p = {x = 0}
  function p:move(d) self.x = self.x + d end
  local i = 0
  while i < n do
    p:move(1)
    i = i + 1
  end
  return p.x
end
local scripts = {function(a) return a + 1 end}
function P.registry(n)
  local s, i = 0, 0
  while i < n do
    s = scripts[1](s)
    i = i + 1
  end
  return s
end
-- The call-cost rounds: eight calls per round, as the byte-code rounds make them.
local function empty() end
local function one_slot() local a = 0 end
local function add_one(a) return a + 1 end
function P.rounds(n)
  local i = 0
  while i < n do
    i = i + 1
  end
  return i
end
function P.emptyCalls(n)
  local i = 0
  while i < n do
    empty() empty() empty() empty() empty() empty() empty() empty()
    i = i + 1
  end
  return i
end
function P.argumentCalls(n)
  local i = 0
  while i < n do
    empty(1, 2) empty(1, 2) empty(1, 2) empty(1, 2) empty(1, 2) empty(1, 2) empty(1, 2) empty(1, 2)
    i = i + 1
  end
  return i
end
function P.slotCalls(n)
  local i = 0
  while i < n do
    one_slot() one_slot() one_slot() one_slot() one_slot() one_slot() one_slot() one_slot()
    i = i + 1
  end
  return i
end
function P.valueCalls(n)
  local i = 0
  while i < n do
    add_one(1) add_one(1) add_one(1) add_one(1) add_one(1) add_one(1) add_one(1) add_one(1)
    i = i + 1
  end
  return i
end
function P.concatenation(n)
  local s, x, i = "", "x", 0
  while i < n do
    s = s .. x
    i = i + 1
  end
  return #s
end
return P
)";

lua_State* State()
{
    static lua_State* state = [] {
        lua_State* made = luaL_newstate();
        luaL_openlibs(made);
        lua_register(made, "bench_array", &BenchArray);
        if (luaL_dostring(made, kPrograms) != LUA_OK) {
            std::fprintf(stderr, "lua anchor: %s\n", lua_tostring(made, -1));
        }
        lua_setglobal(made, "P");
        return made;
    }();
    return state;
}

// grow: the program's second argument (the array one starts empty and grows with every store).
void RunLua(benchmark::State& benchState, const char* program, int argument, double expected, bool grow = false)
{
    lua_State* state = State();
    for (auto _ : benchState) {
        lua_getglobal(state, "P");
        lua_getfield(state, -1, program);
        lua_pushinteger(state, argument);
        lua_pushboolean(state, grow ? 1 : 0);
        if (lua_pcall(state, 2, 1, 0) != LUA_OK || lua_tonumber(state, -1) != expected) {
            benchState.SkipWithError("wrong result");
            lua_settop(state, 0);
            break;
        }
        lua_settop(state, 0);
    }
    benchState.SetLabel("lua 5.4");
}

void BM_CountingLoopWithoutMessages_Anchor(benchmark::State& state)
{
    RunLua(state, "counting", kLoopCount, static_cast<double>(kLoopCount) * (kLoopCount - 1) / 2);
}

void BM_CountingLoop_Anchor(benchmark::State& state)
{
    RunLua(state, "counting", kLoopCount, static_cast<double>(kLoopCount) * (kLoopCount - 1) / 2);
}

void BM_RecursiveFib_Anchor(benchmark::State& state)
{
    RunLua(state, "fib", kFibArgument, 75025);
}

void BM_ArrayFillAndSum_Anchor(benchmark::State& state)
{
    RunLua(state, "array", kArrayLength, static_cast<double>(kArrayLength) * (kArrayLength - 1) / 2);
}

void BM_GrowingArrayFillAndSum_Anchor(benchmark::State& state)
{
    RunLua(state, "array", kArrayLength, static_cast<double>(kArrayLength) * (kArrayLength - 1) / 2, true);
}

void BM_StringConcatenation_Anchor(benchmark::State& state)
{
    RunLua(state, "concatenation", kStringLength, kStringLength);
}

// A method call on a table (p:move(1)), as the byte code calls a struct's method.
void BM_StructMethodCalls_Anchor(benchmark::State& state)
{
    RunLua(state, "methods", kCallLoopCount, kCallLoopCount);
}

// A call through a table of functions, as script_execute calls through the registry.
void BM_ScriptExecuteCalls_Anchor(benchmark::State& state)
{
    RunLua(state, "registry", kCallLoopCount, kCallLoopCount);
}

// The call-cost rounds: the loop alone, then with eight calls of each kind per round.
void BM_RoundsWithoutCalls_Anchor(benchmark::State& state)
{
    RunLua(state, "rounds", kCallLoopCount, kCallLoopCount);
}

void BM_RoundsWithScriptCalls_Anchor(benchmark::State& state)
{
    RunLua(state, "emptyCalls", kCallLoopCount, kCallLoopCount);
}

void BM_RoundsWithArgumentCalls_Anchor(benchmark::State& state)
{
    RunLua(state, "argumentCalls", kCallLoopCount, kCallLoopCount);
}

void BM_RoundsWithSlotCalls_Anchor(benchmark::State& state)
{
    RunLua(state, "slotCalls", kCallLoopCount, kCallLoopCount);
}

void BM_RoundsWithValueCalls_Anchor(benchmark::State& state)
{
    RunLua(state, "valueCalls", kCallLoopCount, kCallLoopCount);
}

}  // namespace

// Argument 1 matches the threaded runs of the interpreter benchmarks, 0 their decode-loop runs.
BENCHMARK(BM_CountingLoop_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountingLoopWithoutMessages_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursiveFib_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayFillAndSum_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrowingArrayFillAndSum_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringConcatenation_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructMethodCalls_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptExecuteCalls_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundsWithoutCalls_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundsWithScriptCalls_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundsWithArgumentCalls_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundsWithSlotCalls_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundsWithValueCalls_Anchor)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

#endif
