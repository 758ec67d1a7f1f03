// Benchmark of the built-in game's frames on the real device along a scripted walk with slides ending on the message, against the same frames of an empty room of the same size and against the bare device drawing as many quads in as many batches, with the frame's time by stage.
#include <benchmark/benchmark.h>

#include <windows.h>

#include "BenchDevice.h"
#include "BenchDeviceCalls.h"
#include "BenchLoop.h"
#include "BenchTickClock.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Script.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Tables/BuiltinFamilies.h"
#include "Files/Tables/FrameStages.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics_API/DirectX11/Graphics_Frame.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/IO/WindowInput.h"
#include "Files/Sound/Audio_Interface.h"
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
#include <array>
#include <cstdint>
#include <string>
#include <utility>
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
    // What the frames gave the vertex batcher, per frame: requests, draws and vertices.
    double requestsPerFrame = 0.0;
    double drawsPerFrame = 0.0;
    double verticesPerFrame = 0.0;
    // The device context's calls the frames made (outside the present), the most time first.
    std::vector<BenchDeviceCall> deviceCalls;
};

// The frame's stages timed by group: every step row of the lists a frame runs (not the rows that
// run other lists, whose steps are timed themselves), each through a trampoline of its own.
constexpr int kTimedRowSlots = 96;
// The rows named in the report, the longest first: enough to name every row over a few microseconds.
constexpr size_t kReportedRows = 12;
// The device methods named in the report, the most time first: every one the frames call more
// than a few times.
constexpr size_t kReportedDeviceMethods = 10;
struct TimedRow {
    void (*run)() = nullptr;
    const char* name = nullptr;
    int group = 0;
    uint64_t ticks = 0;
};
std::array<TimedRow, kTimedRowSlots> g_timedRows;
int g_timedRowCount = 0;
// The rows are timed by the cheap counter (the deferred step alone runs after each of twenty
// passes), converted over the frames since the rows' times were cleared.
BenchTickClock g_rowClock;

// The groups the report shows, and the rows each takes by name (the others are "other").
constexpr const char* kStageGroups[] = {"events",  "collision", "layers_sequences", "drawing", "audio",
                                        "input",   "motion",    "collection",       "other"};
constexpr int kOtherGroup = 8;
struct RowGroup {
    const char* row;
    int group;
};
constexpr RowGroup kRowGroups[] = {
    {"begin step", 0}, {"timelines", 0}, {"time sources", 0}, {"alarms", 0}, {"keyboard", 0}, {"joystick", 0},
    {"mouse", 0}, {"step", 0}, {"sprite broadcasts", 0}, {"outside room", 0}, {"asynchronous events", 0},
    {"end step", 0}, {"pause events", 0},
    {"collisions", 1},
    {"previous positions and images", 2}, {"layers", 2}, {"sequences' begin step", 2}, {"layer effects", 2},
    {"sequences", 2}, {"sequences' step", 2}, {"sequences' end step", 2},
    {"render states applied", 3}, {"texture loads", 3}, {"destroyed instances removed", 3}, {"views drawn", 3},
    {"display frame started", 3}, {"virtual keys drawn", 3}, {"video", 3},
    {"audio tick", 4}, {"audio sub-tick", 4},
    {"input update", 5},
    {"motion", 6},
    {"garbage collection", 7},
};
// The rows of the frame list that run other lists (their steps are timed on their own).
constexpr const char* kContainerRows[] = {"frame begin", "input", "update", "draw"};

int GroupOf(const char* row)
{
    for (const RowGroup& entry : kRowGroups) {
        if (std::strcmp(entry.row, row) == 0) {
            return entry.group;
        }
    }
    return kOtherGroup;
}

template <int Slot>
void TimedRowTrampoline()
{
    const uint64_t start = BenchTickClock::Now();
    g_timedRows[Slot].run();
    g_timedRows[Slot].ticks += BenchTickClock::Now() - start;
}

template <int... Slot>
constexpr std::array<void (*)(), sizeof...(Slot)> MakeTrampolines(std::integer_sequence<int, Slot...>)
{
    return {&TimedRowTrampoline<Slot>...};
}
constexpr auto kTrampolines = MakeTrampolines(std::make_integer_sequence<int, kTimedRowSlots>());

// The program's tables, put back after each game; the stage table copy times the present and the
// step rows of the frame's lists.
RunHooks g_programHooks;
SpriteServiceHooks g_programSprites;
FrameStageTable g_timedStages;
std::vector<RunStage> g_timedPresent;
std::vector<std::vector<RunStage>> g_timedLists;
void (*g_programPresent)() = nullptr;
// Time spent presenting (the swap and the device wait) in the current frame.
double g_presentUs = 0.0;
// The main thread's processor time inside the presents, summed over the run.
double g_presentCpuUs = 0.0;

double ThreadCpuUs();
double NowUs();

// What the frames gave the batcher, counted before each present (the scene's start zeroes the
// batcher's counts): vertices drawn so far and pending, requests, and draws with the pending batch.
double g_frameVertices = 0.0;
double g_frameRequests = 0.0;
double g_frameDraws = 0.0;

void CountFrameBatches()
{
    const VertexBuilderStats& stats = VertexBuilder_Stats();
    const int32_t pending = VertexBuilder_Pending().count;
    g_frameVertices += stats.verticesThisFrame + pending;
    g_frameRequests += stats.allocCalls;
    g_frameDraws += stats.drawCalls + (pending > 0 ? 1 : 0);
}

void TimedPresent()
{
    CountFrameBatches();
    const double start = NowUs();
    const double cpuStart = ThreadCpuUs();
    BenchDeviceCalls::SetCounting(false);
    g_programPresent();
    BenchDeviceCalls::SetCounting(true);
    g_presentCpuUs += ThreadCpuUs() - cpuStart;
    g_presentUs += NowUs() - start;
}

bool IsContainerRow(const char* name)
{
    for (const char* container : kContainerRows) {
        if (std::strcmp(container, name) == 0) {
            return true;
        }
    }
    return false;
}

// A copy of a list with each step row (but the containers) run through a trampoline of its own.
RunStageList TimedList(RunStageList list)
{
    g_timedLists.emplace_back(list.begin(), list.end());
    for (RunStage& row : g_timedLists.back()) {
        if (row.run == nullptr || IsContainerRow(row.name) || g_timedRowCount == kTimedRowSlots) {
            continue;
        }
        g_timedRows[g_timedRowCount] = TimedRow{row.run, row.name, GroupOf(row.name), 0};
        row.run = kTrampolines[g_timedRowCount++];
    }
    return g_timedLists.back();
}

// The program's stage table with its present row and the frame's step rows timed.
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
    g_timedLists.clear();
    g_timedLists.reserve(16);
    g_timedRowCount = 0;
    g_timedStages.frameOpen = TimedList(g_timedStages.frameOpen);
    g_timedStages.frameWorkBegin = TimedList(g_timedStages.frameWorkBegin);
    g_timedStages.frameWorkEnd = TimedList(g_timedStages.frameWorkEnd);
    g_timedStages.frameClose = TimedList(g_timedStages.frameClose);
    g_timedStages.frameBegin = TimedList(g_timedStages.frameBegin);
    g_timedStages.frame = TimedList(g_timedStages.frame);
    g_timedStages.input = TimedList(g_timedStages.input);
    g_timedStages.update = TimedList(g_timedStages.update);
    g_timedStages.draw = TimedList(g_timedStages.draw);
    g_timedStages.afterDraw = TimedList(g_timedStages.afterDraw);
    g_timedStages.deferredStep = TimedList(g_timedStages.deferredStep);
    Run_SetFrameStages(&g_timedStages);
}

// Microseconds per frame each group took in the timed rows, over frames.
double RowUs(const TimedRow& row)
{
    return static_cast<double>(row.ticks) * g_rowClock.MicrosecondsPerTick();
}

std::array<double, std::size(kStageGroups)> StageTimes(int frames)
{
    std::array<double, std::size(kStageGroups)> times{};
    for (int k = 0; k < g_timedRowCount; ++k) {
        times[static_cast<size_t>(g_timedRows[k].group)] += RowUs(g_timedRows[k]) / frames;
    }
    return times;
}

// The rows that took the most, with their microseconds per frame.
std::vector<std::pair<std::string, double>> LongestRows(int frames, size_t count)
{
    std::vector<std::pair<std::string, double>> rows;
    for (int k = 0; k < g_timedRowCount; ++k) {
        std::string name = g_timedRows[k].name;
        std::replace(name.begin(), name.end(), ' ', '_');
        rows.emplace_back(name, RowUs(g_timedRows[k]) / frames);
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    rows.resize(std::min(rows.size(), count));
    return rows;
}

void ClearStageTimes()
{
    for (int k = 0; k < g_timedRowCount; ++k) {
        g_timedRows[k].ticks = 0;
    }
    g_rowClock.Start();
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

// Whether StartGame saved the game-start render states (EndGame drops them again).
bool g_gameStatesSaved = false;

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
    // The game-start render states, saved as the program's start-up saves them: every frame's
    // render-state row goes back to them.
    g_RenderStateManager.PushState();
    g_gameStatesSaved = true;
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
    if (g_gameStatesSaved) {
        g_RenderStateManager.PopState(false);
        g_gameStatesSaved = false;
    }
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
    ClearStageTimes();
    g_frameVertices = 0.0;
    g_frameRequests = 0.0;
    g_frameDraws = 0.0;
    BenchDeviceCalls::Clear();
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
    run.requestsPerFrame = g_frameRequests / kFrames;
    run.drawsPerFrame = g_frameDraws / kFrames;
    run.verticesPerFrame = g_frameVertices / kFrames;
    run.deviceCalls = BenchDeviceCalls::Calls();
    return run;
}

// Side of the textures the bare device's quads sample, and of each quad.
constexpr uint32_t kRawTextureSide = 64;
constexpr float kRawQuadSide = 16.0f;

void WriteQuad(VertexTextured* v, int i)
{
    const float x = static_cast<float>((i * 7) % kBenchTargetSide);
    const float y = static_cast<float>((i * 13) % kBenchTargetSide);
    const float s = kRawQuadSide;
    v[0] = {0, 0, 0xFFFFFFFF, x, y, 0};
    v[1] = {1, 0, 0xFFFFFFFF, x + s, y, 0};
    v[2] = {1, 1, 0xFFFFFFFF, x + s, y + s, 0};
    v[3] = v[2];
    v[4] = {0, 1, 0xFFFFFFFF, x, y + s, 0};
    v[5] = v[0];
}

// The bare device's anchor: kFrames frames of as many textured quads, in as many requests and
// draws, as the game's frames gave the batcher (its sprites, tiles and text), written straight into
// the batch; two textures taken in turn end a draw where the game's frames did. Timed as the game's
// frames are, without the present.
FrameRun RawQuadFrames(const FrameRun& like, D3DTexture* const textures[2])
{
    const int requests = std::max(1, static_cast<int>(like.requestsPerFrame + 0.5));
    const int draws = std::max(1, static_cast<int>(like.drawsPerFrame + 0.5));
    const int quadsPerRequest = std::max(1, static_cast<int>(like.verticesPerFrame / 6.0 / requests + 0.5));
    FrameRun run;
    run.frameUs.reserve(kFrames);
    BenchDeviceCalls::Clear();
    for (int frame = 0; frame < kFrames; ++frame) {
        const double start = NowUs();
        int quad = 0;
        for (int r = 0; r < requests; ++r) {
            D3DTexture* texture = textures[(static_cast<int64_t>(r) * draws / requests) & 1];
            auto* v = static_cast<VertexTextured*>(
                VertexBuilder_Alloc(kPrimTriangleList, texture, kStrideTextured, 6 * quadsPerRequest));
            for (int q = 0; v != nullptr && q < quadsPerRequest; ++q) {
                WriteQuad(v + 6 * q, quad++);
            }
        }
        VertexBuilder_Flush();
        const double presentStart = NowUs();
        BenchDeviceCalls::SetCounting(false);
        GR_D3D_FinishFrame(true);
        GR_D3D_StartFrame();
        BenchDeviceCalls::SetCounting(true);
        run.frameUs.push_back(presentStart - start);
    }
    run.deviceCalls = BenchDeviceCalls::Calls();
    run.requestsPerFrame = requests;
    run.drawsPerFrame = draws;
    run.verticesPerFrame = 6.0 * quadsPerRequest * requests;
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

// The device calls' counters of a run, per frame: every call and its time, and the methods that took
// the most by name.
void ReportDeviceCalls(benchmark::State& state, const std::string& prefix, const FrameRun& run, size_t methods)
{
    double count = 0.0;
    double us = 0.0;
    for (const BenchDeviceCall& call : run.deviceCalls) {
        count += static_cast<double>(call.count);
        us += call.us;
    }
    state.counters[prefix + "calls_frame"] = count / kFrames;
    state.counters[prefix + "us_frame"] = us / kFrames;
    for (size_t k = 0; k < std::min(methods, run.deviceCalls.size()); ++k) {
        const BenchDeviceCall& call = run.deviceCalls[k];
        state.counters[prefix + call.name + "_n"] = static_cast<double>(call.count) / kFrames;
        state.counters[prefix + call.name + "_us"] = call.us / kFrames;
    }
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
    // The frames are the game's own work: the game runs as with its audio switched off (the audio
    // library's tick has a benchmark of its own), which also keeps its audio calls quiet.
    struct AudioOff {
        AudioOff() { Audio_SetDisabled(true); }
        ~AudioOff() { Audio_SetDisabled(false); }
    } audioOff;
    // The frames present, which bounds how far the device's command thread falls behind.
    struct PresentsBound {
        PresentsBound() { BenchDeviceCalls::SetWaitBound(false); }
        ~PresentsBound() { BenchDeviceCalls::SetWaitBound(true); }
    } presentsBound;
    D3DTexture* textures[2] = {GR_D3D_CreateTexture(kRawTextureSide, kRawTextureSide, 0, 0, kFormatRGBA8),
                               GR_D3D_CreateTexture(kRawTextureSide, kRawTextureSide, 0, 0, kFormatRGBA8)};
    FrameRun played;
    FrameRun anchor;
    FrameRun raw;
    std::array<double, std::size(kStageGroups)> stages{};
    std::vector<std::pair<std::string, double>> longestRows;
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
        stages = StageTimes(kFrames);
        longestRows = LongestRows(kFrames, kReportedRows);
        EndGame();
        raw = RawQuadFrames(played, textures);
        if (!StartGame(empty)) {
            state.SkipWithError("the empty room did not load");
            EndGame();
            return;
        }
        anchor = RunFrames(nullptr);
        EndGame();
    }
    SharedRunnerBlock_Get()->mainWindow = mainWindow;
    for (D3DTexture* texture : textures) {
        if (texture != nullptr) {
            GR_D3D_FreeTexture(texture);
        }
    }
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
    // The bare device drawing the same quads: its frame time and the game's ratio to it.
    const double rawMean = Mean(raw.frameUs);
    state.counters["raw_mean_us"] = rawMean;
    state.counters["raw_p99_us"] = Percentile(raw.frameUs, kPercentile);
    state.counters["raw_ratio"] = rawMean > 0 ? mean / rawMean : 0.0;
    state.counters["quads_per_frame"] = played.verticesPerFrame / 6.0;
    state.counters["draws_per_frame"] = played.drawsPerFrame;
    state.counters["requests_per_frame"] = played.requestsPerFrame;
    // Where the game's frame goes: the timed step rows by group, in microseconds per frame.
    for (size_t g = 0; g < std::size(kStageGroups); ++g) {
        state.counters[std::string("stage_") + kStageGroups[g] + "_us"] = stages[g];
    }
    for (const auto& [name, us] : longestRows) {
        state.counters["row_" + name + "_us"] = us;
    }
    // The device context's calls of each frame (outside the present) and their time under Wine.
    ReportDeviceCalls(state, "dev_", played, kReportedDeviceMethods);
    ReportDeviceCalls(state, "raw_dev_", raw, kReportedDeviceMethods);
    state.counters["goals_met"] = mean < kMeanGoalUs && p99 < kP99GoalUs ? 1 : 0;
}

BENCHMARK(BM_GameFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
