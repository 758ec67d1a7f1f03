// Debug console and debug view benchmarks: the completion list over every built-in, built-in variable and object name and 10,000 game strings against a plain substring scan of the same names, and an overlay frame of a view of 1,000 controls.
#include "Files/Code/Script.h"
#include "Files/Debug/DbgRef.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Debug/DebugViews.h"
#include "Files/Debug/Overlay/DebugConsole.h"
#include "Files/Debug/Overlay/OverlayLibrary.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Object/CObject.h"
#include "Files/Support/GameData.h"
#include "Files/Tables/BuiltinFamilies.h"

#include <benchmark/benchmark.h>

#include "BenchDevice.h"
#include "BenchScript.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kGameStrings = 10000;
constexpr int kObjects = 200;
constexpr int kViewControls = 1000;
// A word as a user types it: it matches a few hundred names.
constexpr const char* kWord = "draw";
// Frames drawn before measuring: the view's windows lay themselves out in their first frames.
constexpr int kSettleFrames = 10;

// The game's string list over an image of its own: every tenth string has a space, some contain the word.
class GameStrings {
public:
    GameStrings()
    {
        for (int k = 0; k < kGameStrings; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "str_%d%s%s", k, k % 10 == 0 ? " spaced" : "", k % 50 == 7 ? "_draw" : "");
            const std::string text = name;
            m_offsets.push_back(static_cast<uint32_t>(m_image.size()));
            const auto length = static_cast<uint32_t>(text.size());
            m_image.insert(m_image.end(), reinterpret_cast<const uint8_t*>(&length),
                           reinterpret_cast<const uint8_t*>(&length) + sizeof length);
            m_image.insert(m_image.end(), text.begin(), text.end());
            m_image.push_back(0);
        }
        m_image.push_back(0);
        GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
        GameData_SetStrings(m_offsets.data(), static_cast<uint32_t>(m_offsets.size()));
    }
    ~GameStrings()
    {
        GameData_SetStrings(nullptr, 0);
        GameData_SetImage(nullptr, 0);
    }
    GameStrings(const GameStrings&) = delete;
    GameStrings& operator=(const GameStrings&) = delete;

private:
    std::vector<uint8_t> m_image;
    std::vector<uint32_t> m_offsets;
};

// Every name set the console offers, as the program registers them.
class ConsoleNames {
public:
    ConsoleNames()
    {
        BenchScript_EnsureVariableStore();
        InitTDLFunctions();
        Object_Init();
        for (int k = 0; k < kObjects; ++k) {
            auto* object = new CObject(k);
            char name[64];
            std::snprintf(name, sizeof name, "obj_thing_%d%s", k, k % 20 == 0 ? "_draw" : "");
            m_names.emplace_back(name);
            object->SetName(m_names.back().c_str());
            Object_AddDefinition(object);
        }
    }
    ~ConsoleNames() { Object_Init(); }
    ConsoleNames(const ConsoleNames&) = delete;
    ConsoleNames& operator=(const ConsoleNames&) = delete;

private:
    BenchScriptScope m_scope;
    std::vector<std::string> m_names;
    GameStrings m_strings;
};

void BM_ConsoleCandidates(benchmark::State& state)
{
    ConsoleNames names;
    std::vector<const char*> found;
    for (auto _ : state) {
        DebugConsole_FindCandidates(kWord, found);
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["names"] = static_cast<double>(found.size());
}
BENCHMARK(BM_ConsoleCandidates)->Unit(benchmark::kMicrosecond);

// The same names scanned for the word and collected, without the filters, the duplicate check or the order.
void BM_ConsoleCandidates_Anchor(benchmark::State& state)
{
    ConsoleNames names;
    std::vector<const char*> found;
    const std::string_view word(kWord);
    auto scan = [&](const char* name) {
        if (name != nullptr && std::string_view(name).find(word) != std::string_view::npos) {
            found.push_back(name);
        }
    };
    for (auto _ : state) {
        found.clear();
        for (int32_t k = 0; k < Function_Count(); ++k) {
            scan(Function_GetRecord(k)->name);
        }
        for (int32_t k = 0; k < Variable_BuiltIn_Count(); ++k) {
            scan(Variable_BuiltIn_Get(k)->name);
        }
        for (int32_t k = 0; k < Object_GetCount(); ++k) {
            const CObject* object = Object_Find(k);
            scan(object != nullptr ? object->name : nullptr);
        }
        for (uint32_t k = 0; k < GameData_GetStringCount(); ++k) {
            scan(GameData_GetString(k, nullptr));
        }
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["names"] = static_cast<double>(found.size());
}
BENCHMARK(BM_ConsoleCandidates_Anchor)->Unit(benchmark::kMicrosecond);

// A frame of the open overlay showing one view of 1,000 controls (check boxes, sliders, watches and
// texts over one struct's variables), against the same frame without the view.
void BM_DebugViewFrame(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    BenchScriptScope scope;
    BenchScript_EnsureVariableStore();
    RValue holder = RValue_MakeUndefined();
    KVObjectBase* data = Struct_Create(&holder);
    GC_AddRoot(data);
    const DebugOverlayState saved = g_DebugOverlayState;
    const bool withView = state.range(0) != 0;
    if (withView) {
        DbgView_Create("bench", true, 0, 0, kBenchTargetSide, kBenchTargetSide);
        for (int k = 0; k < kViewControls; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "v%d", k % 50);
            data->AddReal(name, k);
            const int32_t ref = DbgRef_Create(name, data, Code_Variable_FindOrAdd(nullptr, name), DBGREF_NO_INDEX);
            switch (k % 4) {
            case 0: DbgCheckBox_Create(nullptr, ref); break;
            case 1: DbgSlider_Create(nullptr, ref, 0, 100, -1); break;
            case 2: DbgWatch_Create(nullptr, ref); break;
            default: DbgText_Create(nullptr, ref); break;
            }
        }
    }
    g_DebugOverlayState.flags = DEBUG_OVERLAY_OPEN | DEBUG_OVERLAY_VIEWS_WINDOW;
    DebugOverlay_InstallLibrary();
    auto frame = [] {
        GR_D3D_EndScene();
        GR_D3D_BeginScene();
        VertexBuilder_BeginFrame();
    };
    for (int k = 0; k < kSettleFrames; ++k) {
        frame();
    }
    for (auto _ : state) {
        frame();
    }
    GR_D3D_EndScene();
    DebugOverlay_ResetLibraryForTests();
    DebugView_ResetFrameForTest();
    DebugViews_ResetForTest();
    DbgRef_ResetForTest();
    g_DebugOverlayState = saved;
    GR_D3D_BeginScene();
    GC_RemoveRoot(data);
    RValue_Free(&holder);
    state.counters["controls"] = withView ? kViewControls : 0;
}
BENCHMARK(BM_DebugViewFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
