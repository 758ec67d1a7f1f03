// Benchmark of loading the game's own data file and binding its compiled code against only reading the file into memory.
#include "Files/Code/CCode.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/ScriptHost.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Base/LoadSave.h"
#include "Files/Runner/GameDescriptor.h"
#include "Files/Runner/GameFile.h"
#include "Files/Run/RunTestReset.h"
#include "Platform/MemoryManager.h"
#include "game/KVCGame.h"

#include <benchmark/benchmark.h>

namespace {

// The descriptor filled and the built-ins registered, as a run of the program has them before its
// game loads; the collector without its thread while the loads run.
class GameLoadSetting {
public:
    GameLoadSetting() : m_threaded(GC_GetState().threaded)
    {
        GC_GetState().threaded = false;
        VM_Init();
        Function_FreeAll();
        InitTDLFunctions();
    }
    ~GameLoadSetting()
    {
        Run_ResetForTests();
        GC_GetState().threaded = m_threaded;
    }
    GameLoadSetting(const GameLoadSetting&) = delete;
    GameLoadSetting& operator=(const GameLoadSetting&) = delete;

private:
    bool m_threaded;
};

void BM_GameDataLoad_Anchor(benchmark::State& state)
{
    for (auto _ : state) {
        uint32_t size = 0;
        void* image = LoadSave_ReadWholeFile(TANDREL_GAME_DATA_FILE, &size);
        if (image == nullptr) {
            state.SkipWithError("the game's data file was not read");
            break;
        }
        benchmark::DoNotOptimize(image);
        MEMORY_FREE(image);
    }
}
BENCHMARK(BM_GameDataLoad_Anchor)->Unit(benchmark::kMicrosecond);

void BM_GameDataLoad(benchmark::State& state)
{
    GameLoadSetting setting;
    for (auto _ : state) {
        uint32_t size = 0;
        void* image = LoadSave_ReadWholeFile(TANDREL_GAME_DATA_FILE, &size);
        const auto* bytes = static_cast<const uint8_t*>(image);
        GameDescriptor_SetFiller(&KVC_FillGameDescriptor);
        GameDescriptor_Fill();
        if (image == nullptr || !GameFile_PreLoad(bytes, size) || !GameFile_LoadChunks(bytes, size) ||
            Code_GetGameMode() != CodeGameMode::Native) {
            state.SkipWithError("the game's data file did not load and bind");
        }
        // Unloading (which also drops the filler) is not part of the load; freeing the image is, as
        // in the anchor.
        state.PauseTiming();
        Run_ResetForTests();
        state.ResumeTiming();
        MEMORY_FREE(image);
    }
}
BENCHMARK(BM_GameDataLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
