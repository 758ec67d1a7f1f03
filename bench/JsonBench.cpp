// JSON: json_parse of a 20 MB generated text into structs against json-c's tokener, json_stringify of the result against json-c's writer, json_decode into ds maps.
#include "BenchScript.h"
#include "Files/Builtins/JsonBuiltins.h"
#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/Script.h"
#include "Files/DS/DsStore.h"

#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// About 20 MB of text: records of objects, arrays, numbers, strings and literals.
constexpr size_t kTextBytes = 20u << 20;
// Levels of nested objects inside a record ("child" in "child"): with the record and the top array
// the text nests 2 + kChildLevels deep, well below json-c's 32.
constexpr int kChildLevels = 6;

class Generator {
public:
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    std::string Word()
    {
        std::string word;
        const uint32_t length = 3 + Next() % 12;
        for (uint32_t i = 0; i < length; ++i) {
            word += static_cast<char>('a' + Next() % 26);
        }
        return word;
    }
    double Real() { return static_cast<double>(Next() % 2000000) / 1000.0 - 1000.0; }

private:
    uint32_t m_state = 2463534242u;
};

void AppendRecord(std::string* text, Generator* g, int32_t id)
{
    char number[64];
    std::snprintf(number, sizeof number, "{\"id\":%d,\"score\":%.6g,\"big\":%u%05u,", id, g->Real(), g->Next(),
                  g->Next() % 100000);
    *text += number;
    *text += "\"name\":\"" + g->Word() + " " + g->Word() + "\",\"note\":\"line\\none \\u00e9 \\\"q\\\"\",";
    *text += "\"tags\":[";
    const uint32_t tags = 1 + g->Next() % 6;
    for (uint32_t t = 0; t < tags; ++t) {
        *text += (t > 0 ? ",\"" : "\"") + g->Word() + "\"";
    }
    *text += "],\"flags\":[true,false,null],\"pos\":{";
    std::snprintf(number, sizeof number, "\"x\":%.17g,\"y\":%.17g", g->Real(), g->Real());
    *text += number;
    *text += "},\"child\":";
    for (int level = 0; level < kChildLevels; ++level) {
        std::snprintf(number, sizeof number, "{\"level\":%d,\"w\":[%u,%u],\"child\":", level, g->Next() % 100,
                      g->Next() % 100);
        *text += number;
    }
    *text += "null";
    *text += std::string(kChildLevels, '}');
    *text += "}";
}

// Made once at run time.
const std::string& Text()
{
    static const std::string text = [] {
        std::string made;
        made.reserve(kTextBytes + 4096);
        Generator g;
        made += "[";
        for (int32_t id = 0; made.size() < kTextBytes; ++id) {
            if (id > 0) {
                made += ",";
            }
            AppendRecord(&made, &g, id);
        }
        made += "]";
        return made;
    }();
    return text;
}

RValue TextValue()
{
    RValue value = RValue_MakeUndefined();
    RValue_SetString(&value, Text().c_str());
    return value;
}

// json_parse's result, kept alive as a collector root while a stringify benchmark writes it, and
// collected when it ends (kept for the program's life, it held 250 MB of the heap).
class ParsedText {
public:
    ParsedText()
    {
        RValue text = TextValue();
        F_JsonParse(m_value, nullptr, nullptr, 1, &text);
        RValue_Free(&text);
        GC_AddRoot(RefArray_HolderObject(m_value.arr));
    }
    ~ParsedText()
    {
        GC_RemoveRoot(RefArray_HolderObject(m_value.arr));
        RValue_Free(&m_value);
        BenchScript_CollectGarbage();
    }
    ParsedText(const ParsedText&) = delete;
    ParsedText& operator=(const ParsedText&) = delete;

    RValue* Value() { return &m_value; }

private:
    RValue m_value = RValue_MakeUndefined();
};

void CountBytes(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}

void BM_JsonParse(benchmark::State& state)
{
    RValue text = TextValue();
    for (auto _ : state) {
        RValue result = RValue_MakeUndefined();
        F_JsonParse(result, nullptr, nullptr, 1, &text);
        benchmark::DoNotOptimize(result.arr);
        state.PauseTiming();
        RValue_Free(&result);
        GC_CollectAll();
        state.ResumeTiming();
    }
    RValue_Free(&text);
    CountBytes(state);
}

// json-c's tokener alone: the tree is freed outside the timing.
void BM_JsonParse_Anchor(benchmark::State& state)
{
    for (auto _ : state) {
        json_object* tree = json_tokener_parse(Text().c_str());
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        json_object_put(tree);
        state.ResumeTiming();
    }
    CountBytes(state);
}

void BM_JsonStringify(benchmark::State& state)
{
    ParsedText parsed;
    RValue* value = parsed.Value();
    for (auto _ : state) {
        RValue result = RValue_MakeUndefined();
        F_JsonStringify(result, nullptr, nullptr, 1, value);
        benchmark::DoNotOptimize(result.str);
        RValue_Free(&result);
    }
    CountBytes(state);
}

// json-c's writer over its own tree of the same text.
void BM_JsonStringify_Anchor(benchmark::State& state)
{
    json_object* tree = json_tokener_parse(Text().c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN));
    }
    json_object_put(tree);
    CountBytes(state);
}

// json_decode into maps and lists (reported on its own): the maps are destroyed outside the timing.
void BM_JsonDecode(benchmark::State& state)
{
    RValue text = TextValue();
    for (auto _ : state) {
        RValue result = RValue_MakeUndefined();
        F_JsonDecode(result, nullptr, nullptr, 1, &text);
        benchmark::DoNotOptimize(result.i32);
        state.PauseTiming();
        DS_DestroyMapIndex(result.i32, false);
        state.ResumeTiming();
    }
    RValue_Free(&text);
    CountBytes(state);
}

}  // namespace

// Each pass takes about a second: a few of them make the ratios steady.
constexpr double kMinSeconds = 3.0;

BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond)->MinTime(kMinSeconds);
BENCHMARK(BM_JsonParse_Anchor)->Unit(benchmark::kMillisecond)->MinTime(kMinSeconds);
BENCHMARK(BM_JsonStringify)->Unit(benchmark::kMillisecond)->MinTime(kMinSeconds);
BENCHMARK(BM_JsonStringify_Anchor)->Unit(benchmark::kMillisecond)->MinTime(kMinSeconds);
BENCHMARK(BM_JsonDecode)->Unit(benchmark::kMillisecond);
