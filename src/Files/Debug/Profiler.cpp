// CProfiler: the call tree of measurements with its overhead correction, the dump file and the debugger record.
#include "Files/Debug/Profiler.h"

#include "Files/Base/LoadSave.h"
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugPacket.h"
#include "Files/Platform/PlatformInfo.h"
#include "Files/Run/RunLoop.h"
#include "Files/Runner/GameFile.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

CProfiler g_Profiler;
// In this code only BeginFrame raises the flag, while Init, SetEnabled, SetPaused and Free can
// clear it. Switching off therefore acts at once, and switching on or resuming waits for the next
// frame begin.
bool g_ProfilerActive = false;

const char* const Profiler_SectionNames[PROFILER_SECTION_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame",
};

namespace {

// The entry stack starts with room for this many open measurements and grows by as many.
constexpr size_t kEntryStep = 10;
// The call tree starts with room for this many nodes and doubles.
constexpr size_t kInitialTreeCapacity = 128;
// A bare dump file name is resolved into the save area in a buffer of this size.
constexpr uint32_t kDumpPathBuffer = 1024;
// Each dump line is formatted into this many bytes (text, the appended newline and the end).
constexpr size_t kLineBuffer = 1024;
// Section names are formatted as "[name]" into this many bytes.
constexpr size_t kNameBuffer = 256;
// The debugger record gives a key as kind x this + id.
constexpr uint32_t kDebuggerKindScale = 100000;
constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr double kMillisecondsPerMicrosecond = 0.001;

// Platform names by platform type; this runner is type 0.
const char* const kPlatformNames[] = {
    "Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux", "WindowsPhone", "Tizen", "Windows8Native",
    "WiiU", "3DS", "PSVita", "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "Windows UWP",
};

int64_t g_SurfaceSwitchTime = 0;

uint64_t Now()
{
    return static_cast<uint64_t>(Time_GetMicroseconds());
}

// KindOf and IdOf reverse this as long as the mask covers just the bits below the shift; an id too
// large for the mask is cut.
uint32_t KeyOf(uint32_t kind, uint32_t id)
{
    return (kind << PROFILER_KIND_SHIFT) | (id & PROFILER_ID_MASK);
}

uint32_t KindOf(uint32_t key)
{
    return key >> PROFILER_KIND_SHIFT;
}

uint32_t IdOf(uint32_t key)
{
    return key & PROFILER_ID_MASK;
}

// A share that stays 0 when there is nothing to divide by (no frame, or a call still open).
double Share(double amount, double count)
{
    return count == 0.0 ? 0.0 : amount / count;
}

// One line of the report: at most 1022 characters of text, then a newline.
void Profiler_WriteLine(FILE* file, const char* format, ...)
{
    char line[kLineBuffer];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, kLineBuffer - 1, format, arguments);
    va_end(arguments);
    std::strcat(line, "\n");
    std::fputs(line, file);
}

// One line of the flattened report: every node of a kind and id summed.
struct ProfilerRecord {
    uint32_t key;
    uint64_t calls;
    uint64_t total;
};

bool Profiler_CompareByTime(const ProfilerRecord& a, const ProfilerRecord& b)
{
    return a.total > b.total;
}

bool HasDirectory(const char* name)
{
    return std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr || std::strchr(name, ':') != nullptr;
}

}  // namespace

// The root has to be at index 0, where m_current starts and where Pop returns once nothing is
// open. Open entries hold indices into the old tree, so a caller must empty m_entries too.
void CProfiler::ResetTree()
{
    m_tree.clear();
    m_tree.push_back(ProfilerNode{0, 0, 0, -1, -1});
    m_current = 0;
}

// The assignment drops the old tree, counters, pause and enabled state in one go. With a null file
// the tree is ready, but m_enabled stays false until SetEnabled turns it on.
void CProfiler::Init(const char* dumpFile, int32_t intervalSeconds)
{
    *this = CProfiler();
    m_initialised = true;
    m_dumpRequested = dumpFile != nullptr;
    m_dumpInterval = intervalSeconds;
    m_entries.reserve(kEntryStep);
    m_tree.reserve(kInitialTreeCapacity);
    ResetTree();
    g_ProfilerActive = false;
    if (dumpFile == nullptr) {
        return;
    }
    m_enabled = true;
    if (HasDirectory(dumpFile)) {
        m_dumpFile = dumpFile;
        return;
    }
    char resolved[kDumpPathBuffer];
    // A result of 0 means the name was resolved. Otherwise m_dumpFile stays empty although
    // profiling is on, so Dump reports a failure and DumpAtExit does nothing.
    if (LoadSave_GetSaveFileName(resolved, kDumpPathBuffer, dumpFile) == 0) {
        m_dumpFile = resolved;
        m_dumpInSaveArea = true;
    }
}

void CProfiler::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled) {
        g_ProfilerActive = false;
    }
}

void CProfiler::SetPaused(bool paused)
{
    m_paused = paused;
    if (paused) {
        g_ProfilerActive = false;
    }
}

void CProfiler::BeginFrame()
{
    g_SurfaceSwitchTime = 0;
    // Without Init there is no tree to measure into.
    if (!m_initialised || !m_enabled || m_paused) {
        g_ProfilerActive = false;
        m_frameStart = 0;
        return;
    }
    g_ProfilerActive = true;
    m_published = m_overhead;
    Run_GetClock().profilerTime = static_cast<int64_t>(m_overhead);
    m_overhead = 0;
    m_inFrame = true;
    // A measurement still open from the last frame, for example after a pause between Push and
    // Pop, is dropped here; without this, new nodes would hang below it.
    m_entries.clear();
    m_current = 0;
    const uint64_t now = Now();
    // This sums the raw time from one frame begin to the next, overhead included: begins at 1,000
    // and 17,000 add 16,000. A zero start means there is no measured frame to count from.
    if (m_frameStart != 0) {
        m_betweenFramesTotal += now - m_frameStart;
    }
    m_frameStart = now;
}

void CProfiler::BeginStep()
{
    // Subtracting the overhead so far leaves the cost of Push out of the step. Begun at 1,000 with
    // overhead 40, the mark is 960; ended at 3,000 with overhead 140, EndStep adds 3,000 - 140 -
    // 960 = 1,900, the 2,000 elapsed less the 100 spent in between. Both calls must fall in one
    // frame, since BeginFrame zeroes the overhead.
    m_stepMark = Now() - m_overhead;
    Push(PROFILER_KIND_SECTION, PROFILER_SECTION_DO_A_STEP);
}

void CProfiler::EndStep()
{
    Pop();
    m_stepTotal += Now() - m_overhead - m_stepMark;
}

void CProfiler::EndFrame()
{
    // Cleared before the active test, so that WriteDebuggerData can answer even when a pause came
    // inside the frame; such a frame is not counted.
    m_inFrame = false;
    if (!g_ProfilerActive) {
        return;
    }
    const uint64_t now = Now();
    ++m_frames;
    m_frameTotal += now - m_overhead - m_frameStart;
    if (!m_dumpRequested || m_dumpInterval <= 0) {
        return;
    }
    // The first measured frame only starts the interval. With 5 seconds, the dump comes at the
    // first frame end more than 5,000,000 microseconds later, and the time spent writing it counts
    // towards the next interval.
    if (m_lastDump == 0) {
        m_lastDump = now;
    } else if (now - m_lastDump > static_cast<uint64_t>(m_dumpInterval) * kMicrosecondsPerSecond) {
        Dump();
        m_lastDump = now;
    }
}

void CProfiler::GrowEntries()
{
    if (m_entries.size() == m_entries.capacity()) {
        m_entries.reserve(m_entries.capacity() + kEntryStep);
    }
}

// The cost of finding the node and storing the entry goes to m_overhead, and the start is set last
// so that it already reflects it. With no earlier overhead, t0 = 100 and t1 = 104 give overhead 4
// and start 100. If nested pushes cost 6 more, a Pop at 210 records 210 - 10 - 100 = 100: the 106
// since t1 less those 6.
void CProfiler::Push(uint32_t kind, uint32_t id)
{
    const uint64_t t0 = Now();
    m_current = FindOrAddChild(m_current, kind, id);
    GrowEntries();
    m_entries.push_back(ProfilerEntry{kind, id, m_current, 0});
    const uint64_t t1 = Now();
    m_overhead += t1 - t0;
    m_entries.back().start = t1 - m_overhead;
}

// The clock is read first, so this call's own work is not charged to the measurement being closed;
// it falls to the enclosing one, as Pop adds nothing to m_overhead.
void CProfiler::Pop()
{
    const uint64_t now = Now();
    if (m_entries.empty()) {
        return;
    }
    const ProfilerEntry entry = m_entries.back();
    m_entries.pop_back();
    const auto elapsed = static_cast<uint32_t>((now - m_overhead) - entry.start);
    ProfilerNode& node = m_tree[entry.node];
    node.calls += 1;
    node.total += elapsed;
    m_current = m_entries.empty() ? 0 : m_entries.back().node;
}

// The same kind and id get separate nodes under different parents, which keeps the call paths
// apart. Siblings stay in the order first seen, and links are indices because growing the vector
// moves the nodes.
uint32_t CProfiler::FindOrAddChild(uint32_t parent, uint32_t kind, uint32_t id)
{
    SUPPORT_ASSERT(parent < m_tree.size());
    const uint32_t key = KeyOf(kind, id);
    int32_t last = -1;
    for (int32_t child = m_tree[parent].firstChild; child >= 0; child = m_tree[child].nextSibling) {
        if (m_tree[child].key == key) {
            return static_cast<uint32_t>(child);
        }
        last = child;
    }
    if (m_tree.size() >= m_tree.capacity() - 1) {
        m_tree.reserve(m_tree.capacity() * 2);
    }
    const auto added = static_cast<int32_t>(m_tree.size());
    m_tree.push_back(ProfilerNode{key, 0, 0, -1, -1});
    if (last < 0) {
        m_tree[parent].firstChild = added;
    } else {
        m_tree[last].nextSibling = added;
    }
    return static_cast<uint32_t>(added);
}

void CProfiler::WriteDebuggerData(IBuffer* buffer)
{
    // Inside a frame the reset below would pull nodes from under open measurements, so a lone 0 is
    // sent and the counters go on.
    if (m_inFrame || m_frames == 0) {
        Debug_WriteS32(buffer, 0);
        return;
    }
    Debug_WriteS32(buffer, m_frames);
    Debug_WriteF32(buffer, static_cast<float>(m_frameTotal * kMillisecondsPerMicrosecond));
    Debug_WriteF32(buffer, static_cast<float>(m_stepTotal * kMillisecondsPerMicrosecond));
    Debug_WriteF32(buffer, static_cast<float>(m_betweenFramesTotal * kMillisecondsPerMicrosecond));
    const auto count = static_cast<int32_t>(m_tree.size());
    Debug_WriteS32(buffer, count);
    // A tree with just the root still sends its count of 1 but no node data, so a reader must
    // expect nodes from a count of 2 upwards.
    if (count >= 2) {
        for (const ProfilerNode& node : m_tree) {
            // Decimal packing, unlike the bit-packed key: kind 1 with id 37 is sent as 100037.
            Debug_WriteU32(buffer, KindOf(node.key) * kDebuggerKindScale + IdOf(node.key));
            Debug_WriteU32(buffer, static_cast<uint32_t>(node.calls));
            Debug_WriteU32(buffer, static_cast<uint32_t>(node.total));
            Debug_WriteS32(buffer, node.firstChild);
            Debug_WriteS32(buffer, node.nextSibling);
        }
    }
    Debug_WriteU32(buffer, 0);
    m_frames = 0;
    m_frameTotal = 0;
    m_stepTotal = 0;
    m_betweenFramesTotal = 0;
    m_entries.clear();
    ResetTree();
}

void CProfiler::BuildCodeNames()
{
    // Every block of the program (events, scripts, creation code) is on the chain, each under its
    // code index; the table reaches the highest index.
    int32_t size = 0;
    for (const CCode* code = Code_GetChainHead(); code != nullptr; code = code->next) {
        size = std::max(size, code->index + 1);
    }
    m_codeNames.assign(static_cast<size_t>(size), std::string());
    for (const CCode* code = Code_GetChainHead(); code != nullptr; code = code->next) {
        if (code->name != nullptr && code->index >= 0) {
            m_codeNames[static_cast<size_t>(code->index)] = code->name;
        }
    }
    m_codeNamesBuilt = true;
}

// A section name is written into scratch and lasts until the next call with the same buffer; the
// other results point at stored strings.
const char* CProfiler::NameOf(uint32_t key, char* scratch, size_t size) const
{
    const uint32_t id = IdOf(key);
    switch (KindOf(key)) {
    case PROFILER_KIND_SECTION:
        if (id < PROFILER_SECTION_COUNT) {
            std::snprintf(scratch, size, "[%s]", Profiler_SectionNames[id]);
            return scratch;
        }
        break;
    case PROFILER_KIND_CODE:
        if (id < m_codeNames.size() && !m_codeNames[id].empty()) {
            return m_codeNames[id].c_str();
        }
        break;
    case PROFILER_KIND_BUILTIN:
        if (id < static_cast<uint32_t>(Function_Count())) {
            const FunctionRecord* record = Function_GetRecord(static_cast<int32_t>(id));
            if (record != nullptr && record->name != nullptr) {
                return record->name;
            }
        }
        break;
    default:
        break;
    }
    return "<?>";
}

// Merges the tree by key and writes totals and averages. Nothing is reset, so each report covers
// the frames since Init or the last record that WriteDebuggerData sent.
void CProfiler::Dump()
{
    ErrorConsole->Output("Dumping profile data to %s\n", m_dumpFile.c_str());
    if (m_dumpInSaveArea) {
        File_CreateParentDirectories(m_dumpFile.c_str());
    }
    FILE* file = m_dumpFile.empty() ? nullptr : LoadSave_OpenFileUTF8(m_dumpFile.c_str(), "w");
    if (file == nullptr) {
        ErrorConsole->Output("...FAILED to open file\n");
        return;
    }
    if (!m_codeNamesBuilt) {
        BuildCodeNames();
    }
    std::vector<ProfilerRecord> records;
    // Node 0 is the root and carries no time. Nodes with one key under different parents are added
    // up, so 3 calls in one place and 2 in another give 5; a key nested in itself counts its inner
    // time at both levels.
    for (size_t i = 1; i < m_tree.size(); ++i) {
        const ProfilerNode& node = m_tree[i];
        auto same = std::find_if(records.begin(), records.end(),
                                 [&](const ProfilerRecord& record) { return record.key == node.key; });
        if (same == records.end()) {
            records.push_back(ProfilerRecord{node.key, node.calls, node.total});
        } else {
            same->calls += node.calls;
            same->total += node.total;
        }
    }
    std::stable_sort(records.begin(), records.end(), Profiler_CompareByTime);

    const int platform = Platform_GetOSType();
    const char* platformName =
        platform >= 0 && platform < static_cast<int>(std::size(kPlatformNames)) ? kPlatformNames[platform] : "?";
    const char* gamePath = GameFile_GetPath();
    Profiler_WriteLine(file, "%s (%s)\n", gamePath != nullptr ? gamePath : "", platformName);
    const double frames = m_frames;
    const double frameMs = static_cast<double>(m_frameTotal) * kMillisecondsPerMicrosecond;
    const double stepMs = static_cast<double>(m_stepTotal) * kMillisecondsPerMicrosecond;
    Profiler_WriteLine(file, "%-30s %d", "Frame Count:", m_frames);
    Profiler_WriteLine(file, "%-30s %d", "Frame total ms:", static_cast<int>(static_cast<float>(frameMs)));
    Profiler_WriteLine(file, "%-30s %.2f", "Average frame time(ms):", Share(frameMs, frames));
    Profiler_WriteLine(file, "%-30s %.2f", "Average step time(ms):", Share(stepMs, frames));
    Profiler_WriteLine(file, "");
    Profiler_WriteLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    char name[kNameBuffer];
    for (const ProfilerRecord& record : records) {
        const double ms = static_cast<double>(record.total) * kMillisecondsPerMicrosecond;
        const double calls = static_cast<double>(record.calls);
        // A record of 30,000 microseconds in 10 calls over 5 frames prints 6.000 ms per frame,
        // 3.000 ms per call and 2.000 calls per frame.
        Profiler_WriteLine(file, "%-50s %-12.3f %-12.3f %.3f", NameOf(record.key, name, sizeof name), Share(ms, frames),
                           Share(ms, calls), Share(calls, frames));
    }
    std::fclose(file);
}

// Has to run before Free, which clears the flags tested here along with the measurements.
void CProfiler::DumpAtExit()
{
    if (m_initialised && m_dumpRequested && !m_dumpFile.empty()) {
        Dump();
    }
}

void CProfiler::Free()
{
    if (!m_initialised) {
        return;
    }
    // Nothing may measure into the freed tree.
    g_ProfilerActive = false;
    *this = CProfiler();
}

void Profiler_AddSurfaceSwitchTime(int64_t microseconds)
{
    g_SurfaceSwitchTime += microseconds;
}

int64_t Profiler_GetSurfaceSwitchTime()
{
    return g_SurfaceSwitchTime;
}

void Debug_SetProfilerSuspended(bool suspended)
{
    g_Profiler.SetPaused(suspended);
}

void Debug_ProfilerPush(uint32_t kind, uint32_t id)
{
    g_Profiler.Push(kind, id);
}

void Debug_ProfilerPop()
{
    g_Profiler.Pop();
}

namespace {
// Whether the frame's work under way opened its section.
bool g_frameWorkProfiled = false;
}  // namespace

bool Profiler_IsActive()
{
    return g_ProfilerActive;
}

// When debugging is disabled this does not run Init, and without it BeginFrame keeps measuring off
// even after SetEnabled(true).
void Profiler_StartForMainLoop()
{
    const RunLoopConfig& config = Run_GetLoopConfig();
    if (!config.debuggingDisabled) {
        g_Profiler.Init(config.profileDumpFile, config.profileDumpSeconds);
    }
}

void Profiler_BeginFrame()
{
    g_Profiler.BeginFrame();
}

void Profiler_EndFrame()
{
    g_Profiler.EndFrame();
}

void Profiler_BeginStep()
{
    g_Profiler.BeginStep();
}

void Profiler_EndStep()
{
    g_Profiler.EndStep();
}

void Profiler_BeginFrameWork()
{
    g_frameWorkProfiled = Profiler_IsActive();
    if (g_frameWorkProfiled) {
        Profiler_BeginStep();
    }
}

void Profiler_EndFrameWork()
{
    // After a pause inside the work the section stays on the entry stack until the next measured
    // BeginFrame clears it, and this step adds nothing to m_stepTotal.
    if (g_frameWorkProfiled && Profiler_IsActive()) {
        Profiler_EndStep();
    }
}
