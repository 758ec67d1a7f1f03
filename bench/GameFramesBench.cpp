// Benchmark of the built-in game's frames on the real device along a scripted walk with slides ending on the message, against the same frames of an empty room of the same size.
#include <benchmark/benchmark.h>

#include <windows.h>

#include "BenchDevice.h"
#include "BenchLoop.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Script.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Tables/FrameStages.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/IO/WindowInput.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/RunGame.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/RunStages.h"
#include "Files/Run/SpriteServices.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameDescriptor.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "Files/BuiltinVariables/BuiltinVariableTable.h"
#include "GameWinningPath.h"
#include "Harness/DataFileWriter.h"
#include "game/KVCGame.h"
#include "game/KVCGameAssets.h"
#include "game/KVCGameSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kFrames = 2000;
// The message must show in at least this many of the last frames.
constexpr int kMessageFrames = 200;
// Codes of the winning path recorded before the walk starts, so that the walk's slides reach the
// test and the message well before the last frames (a code takes 120 to 180 frames to walk and slide).
constexpr int kPreloadedCodes = 22;
constexpr double kPercentile = 0.99;
// The goals: mean main-thread time and the 99th percentile per frame, in microseconds.
constexpr double kMeanGoalUs = 2000.0;
constexpr double kP99GoalUs = 4000.0;
// The arrow key that leaves a room through each code's edge (right, top, left, bottom).
constexpr int kExitKeys[4] = {39, 38, 37, 40};
// GetThreadTimes counts in 100-nanosecond ticks.
constexpr double kTicksPerMicrosecond = 10.0;

struct FrameRun {
    std::vector<double> frameUs;  // each frame without the present and the wait for the device
    double cpuUsPerFrame = 0.0;
    double cpuOutsidePresentUsPerFrame = 0.0;
    int solvedAt = -1;  // the frame the message first showed in, or -1
};

// The program's tables, put back after each game; the stage table copy times the present.
RunHooks g_programHooks;
SpriteServiceHooks g_programSprites;
FrameStageTable g_timedStages;
std::vector<RunStage> g_timedPresent;
void (*g_programPresent)() = nullptr;
// Time spent presenting (the swap and the device wait) in the current frame.
double g_presentUs = 0.0;
// The main thread's processor time inside the presents, summed over the run.
double g_presentCpuUs = 0.0;

double ThreadCpuUs();
double NowUs();

void TimedPresent()
{
    const double start = NowUs();
    const double cpuStart = ThreadCpuUs();
    g_programPresent();
    g_presentCpuUs += ThreadCpuUs() - cpuStart;
    g_presentUs += NowUs() - start;
}

// The program's stage table with its present row timed.
void InstallTimedStages()
{
    g_timedStages = FrameStages_Get();
    g_timedPresent.assign(g_timedStages.present.begin(), g_timedStages.present.end());
    for (RunStage& row : g_timedPresent) {
        if (std::strcmp(row.name, "frame presented") == 0) {
            g_programPresent = row.run;
            row.run = &TimedPresent;
        }
    }
    g_timedStages.present = g_timedPresent;
    Run_SetFrameStages(&g_timedStages);
}

// The performance counter in microseconds: the runner's clock ticks too coarsely under Wine for
// per-frame percentiles.
double NowUs()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

double ThreadCpuUs()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / kTicksPerMicrosecond;
}

std::vector<uint8_t> ReadGameFile()
{
    std::ifstream in(TANDREL_GAME_DATA_FILE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A room of the game's size holding nothing.
std::vector<uint8_t> EmptyRoomFile(int32_t side)
{
    DataFileWriter writer;
    writer.AddCodelessGame({0});
    DataFileRoom room;
    room.name = "room_empty";
    room.width = side;
    room.height = side;
    writer.AddRooms({room});
    return writer.Finish();
}

// Loads the image, with the program's hooks timed around the present, and starts its first room
// with frames unpaced.
bool StartGame(const std::vector<uint8_t>& image)
{
    GC_GetState().threaded = false;
    VM_Init();
    CommandLine_Reset();
    Run_ResetForTests();
    Function_FreeAll();
    InitTDLFunctions();
    Variable_BuiltIn_Init();
    // The reset forgot the program's filler.
    GameDescriptor_SetFiller(&KVC_FillGameDescriptor);
    GameDescriptor_Fill();
    if (!GameFile_PreLoad(image.data(), image.size()) || !GameFile_LoadChunks(image.data(), image.size())) {
        return false;
    }
    Run_SetHooks(g_programHooks);
    Run_SetSpriteServices(g_programSprites);
    InstallTimedStages();
    Game_Prepare(GamePrepareSettings{GameHeader_Get().gameSpeed, 0xFFFFFF, false});
    Run_GetFrameWait().waitingEnabled = false;
    Run_GetFrameWait().vsyncRequested = false;
    // Keys reach the game through the key map, which start-up fills.
    IO_ResetKeyMap();
    Run_EnterMainLoop();
    return true;
}

void EndGame()
{
    for (int key : kExitKeys) {
        IO_OnKeyUp(key, 0);
    }
    Run_EndGame();
    Run_ResetForTests();
    Function_FreeAll();
    Variable_BuiltIn_Clear();
    GameDescriptor_SetFiller(&KVC_FillGameDescriptor);
    Run_SetHooks(g_programHooks);
    Run_SetSpriteServices(g_programSprites);
    Run_SetFrameStages(&FrameStages_Get());
    BenchLoop_Reset();
    // The benchmarks' device is left with a started frame, as BenchDevice_Ensure leaves it.
    GR_D3D_StartFrame();
}

// The first codes of the winning path recorded in the manager's attempt, as walking them would.
void PreloadAttempt(CInstance* manager)
{
    uint64_t packed = 0;
    const int32_t buffer = RValue_ToInt32(KVC_Read(manager, KVC_VAR_SEQUENCE_BUFFER));
    for (int k = 0; k < kPreloadedCodes; ++k) {
        RValue code = RValue_MakeReal(kGameWinningPath[k]);
        KVC_BufferWrite(buffer, 1, &code);
        packed = (packed << 2) | kGameWinningPath[k];
    }
    KVC_Set(manager, KVC_VAR_SEQUENCE_HASH, RValue_MakeInt64(static_cast<int64_t>(packed)));
    KVC_Set(manager, KVC_VAR_SEQUENCE_STEP, RValue_MakeReal(kPreloadedCodes));
}

// The walk's keys for the next frame: the current code's key while the manager plays, none while
// it slides or once solved; the code advances when a slide starts.
class Walker {
public:
    explicit Walker(CInstance* manager) : m_manager(manager) {}

    void BeforeFrame()
    {
        const bool solved = RValue_ToBool(KVC_Read(m_manager, KVC_VAR_SOLVED));
        const bool sliding = RValue_ToReal(KVC_Read(m_manager, KVC_VAR_STATE)) == 1.0;
        if (sliding && !m_wasSliding) {
            ++m_code;
        }
        m_wasSliding = sliding;
        const int key = solved || sliding || m_code >= 32 ? 0 : kExitKeys[kGameWinningPath[m_code]];
        if (key != m_held) {
            if (m_held != 0) {
                IO_OnKeyUp(m_held, 0);
            }
            if (key != 0) {
                IO_OnKeyDown(key, 0, false);
            }
            m_held = key;
        }
    }
    bool Solved() const { return RValue_ToBool(KVC_Read(m_manager, KVC_VAR_SOLVED)); }

private:
    CInstance* m_manager;
    int m_code = kPreloadedCodes;
    int m_held = 0;
    bool m_wasSliding = false;
};

// kFrames frames of the started game; the walker (when given) picks the keys before each.
FrameRun RunFrames(Walker* walker)
{
    FrameRun run;
    run.frameUs.reserve(kFrames);
    const double cpuStart = ThreadCpuUs();
    g_presentCpuUs = 0.0;
    for (int frame = 0; frame < kFrames; ++frame) {
        if (walker != nullptr) {
            walker->BeforeFrame();
        }
        g_presentUs = 0.0;
        const double start = NowUs();
        Run_MainLoopIteration();
        run.frameUs.push_back(NowUs() - start - g_presentUs);
        if (walker != nullptr && run.solvedAt < 0 && walker->Solved()) {
            run.solvedAt = frame;
        }
    }
    run.cpuUsPerFrame = (ThreadCpuUs() - cpuStart) / kFrames;
    run.cpuOutsidePresentUsPerFrame = run.cpuUsPerFrame - g_presentCpuUs / kFrames;
    return run;
}

double Mean(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values) {
        sum += v;
    }
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

void BM_GameFrames(benchmark::State& state)
{
    if (!BenchDevice_Ensure()) {
        state.SkipWithError("no device");
        return;
    }
    g_programHooks = Run_GetHooks();
    g_programSprites = Run_GetSpriteServices();
    // The game reads its window's size as the program's main window.
    const uint64_t mainWindow = SharedRunnerBlock_Get()->mainWindow;
    SharedRunnerBlock_Get()->mainWindow = reinterpret_cast<uint64_t>(BenchDevice_Window());
    const std::vector<uint8_t> game = ReadGameFile();
    if (game.empty()) {
        state.SkipWithError("the game's data file was not read");
        return;
    }
    const std::vector<uint8_t> empty = EmptyRoomFile(kBenchTargetSide);
    FrameRun played;
    FrameRun anchor;
    for (auto _ : state) {
        if (!StartGame(game)) {
            state.SkipWithError("the game did not load");
            EndGame();
            return;
        }
        CInstance* manager = Variable_FindFirstInstanceOf(KVC_OBJECT_MANAGER);
        if (manager == nullptr) {
            state.SkipWithError("the game has no manager");
            EndGame();
            return;
        }
        PreloadAttempt(manager);
        Walker walker(manager);
        played = RunFrames(&walker);
        EndGame();
        if (!StartGame(empty)) {
            state.SkipWithError("the empty room did not load");
            EndGame();
            return;
        }
        anchor = RunFrames(nullptr);
        EndGame();
    }
    SharedRunnerBlock_Get()->mainWindow = mainWindow;
    if (played.solvedAt < 0 || played.solvedAt > kFrames - kMessageFrames) {
        state.SkipWithError("the walk did not show the message in the last frames");
        return;
    }
    const double mean = Mean(played.frameUs);
    const double p99 = Percentile(played.frameUs, kPercentile);
    const double anchorMean = Mean(anchor.frameUs);
    state.counters["cpu_us_frame"] = played.cpuUsPerFrame;
    state.counters["anchor_cpu_us_frame"] = anchor.cpuUsPerFrame;
    state.counters["cpu_ratio"] = anchor.cpuUsPerFrame > 0 ? played.cpuUsPerFrame / anchor.cpuUsPerFrame : 0.0;
    state.counters["cpu_outside_present_us_frame"] = played.cpuOutsidePresentUsPerFrame;
    state.counters["anchor_cpu_outside_present_us_frame"] = anchor.cpuOutsidePresentUsPerFrame;
    state.counters["mean_us"] = mean;
    state.counters["p99_us"] = p99;
    state.counters["anchor_mean_us"] = anchorMean;
    state.counters["anchor_p99_us"] = Percentile(anchor.frameUs, kPercentile);
    state.counters["mean_ratio"] = anchorMean > 0 ? mean / anchorMean : 0.0;
    state.counters["solved_at"] = played.solvedAt;
    state.counters["goals_met"] = mean < kMeanGoalUs && p99 < kP99GoalUs ? 1 : 0;
}

BENCHMARK(BM_GameFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
