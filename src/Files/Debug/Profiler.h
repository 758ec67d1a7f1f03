// CProfiler: frame-by-frame measurements of built-in calls, code blocks and engine sections as a call tree, with its text dump and its debugger record.
#pragma once

#include "Files/Code/ScriptDebug.h"

#include <cstdint>
#include <string>
#include <vector>

class IBuffer;

// The dump's names of the engine sections, printed as "[name]".
extern const char* const Profiler_SectionNames[PROFILER_SECTION_COUNT];

// One open measurement on the entry stack.
struct ProfilerEntry {
    uint32_t kind;
    uint32_t id;
    uint32_t node;   // its call-tree node
    uint64_t start;  // microseconds, overhead-corrected
};

// One node of the call tree; node 0 is the root (key 0, never pushed).
struct ProfilerNode {
    uint32_t key;
    uint64_t calls;
    uint64_t total;  // microseconds
    int32_t firstChild;   // -1 none
    int32_t nextSibling;  // -1 none
};

class CProfiler {
public:
    // At main-loop entry: the "-profiledump" file (null without one) and its interval in seconds (0:
    // only at the end). A dump file switches profiling on; a bare name goes into the save area.
    void Init(const char* dumpFile, int32_t intervalSeconds);

    // Profiling on or off at the debugger's request; off clears g_ProfilerActive at once.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    // Paused while the interpreter is stopped at a break or the debugger thread serves a dialog:
    // pausing clears g_ProfilerActive at once; measuring resumes at the next frame begin.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }

    // Frame bracket of every main-loop iteration, and the frame's work inside it (section "DoAStep").
    void BeginFrame();
    void BeginStep();
    void EndStep();
    void EndFrame();

    // Opens and closes a measurement; they nest. Callers test g_ProfilerActive first. A pop with
    // nothing open does nothing.
    void Push(uint32_t kind, uint32_t id);
    void Pop();
    // The parent's child node with this kind and id, appended when missing.
    uint32_t FindOrAddChild(uint32_t parent, uint32_t kind, uint32_t id);

    // The debugger's record; restarts the counters once something was written.
    void WriteDebuggerData(IBuffer* buffer);
    // Writes the report to the dump file (the whole file is rewritten).
    void Dump();
    // At the end of a run: dumps when a dump file was asked for.
    void DumpAtExit();
    // At shutdown: forgets everything (Init starts again).
    void Free();

    bool IsInitialised() const { return m_initialised; }
    const char* DumpFileName() const { return m_dumpFile.empty() ? nullptr : m_dumpFile.c_str(); }
    // The overhead of the previous frame, published at frame begin for the frame pacing.
    uint64_t PublishedOverhead() const { return m_published; }
    // The call tree as it stands (node 0 the root).
    const std::vector<ProfilerNode>& Nodes() const { return m_tree; }
    int32_t OpenEntries() const { return static_cast<int32_t>(m_entries.size()); }

private:
    void ResetTree();
    void GrowEntries();
    void PushEntry(uint32_t kind, uint32_t id);
    void PopEntry();
    void BuildCodeNames();
    const char* NameOf(uint32_t key, char* scratch, size_t size) const;

    uint64_t m_overhead = 0;
    std::vector<ProfilerEntry> m_entries;
    std::vector<ProfilerNode> m_tree;
    bool m_initialised = false;
    bool m_enabled = false;
    bool m_paused = false;
    bool m_inFrame = false;
    bool m_dumpRequested = false;
    std::string m_dumpFile;
    // The dump file was placed in the save area, whose folder the game may not have made yet.
    bool m_dumpInSaveArea = false;
    uint64_t m_lastDump = 0;
    std::vector<std::string> m_codeNames;
    bool m_codeNamesBuilt = false;
    int32_t m_dumpInterval = 0;
    int32_t m_frames = 0;
    uint64_t m_frameStart = 0;
    uint64_t m_frameTotal = 0;
    uint64_t m_betweenFramesTotal = 0;
    uint64_t m_stepMark = 0;
    uint64_t m_stepTotal = 0;
    uint32_t m_current = 0;
    uint64_t m_published = 0;
};

// The one profiler of the process.
extern CProfiler g_Profiler;

// The run loop's calls of the one profiler: whether it measures, its start at main-loop entry (with the
// loop's "-profiledump" settings, unless the game's header disables debugging), the frame bracket and
// the frame's work inside it.
bool Profiler_IsActive();
void Profiler_StartForMainLoop();
void Profiler_BeginFrame();
void Profiler_EndFrame();
void Profiler_BeginStep();
void Profiler_EndStep();
// The frame's work as the section "DoAStep": opened when the profiler measures at its start, closed
// only when it still measures at its end (a pause inside the work leaves it open).
void Profiler_BeginFrameWork();
void Profiler_EndFrameWork();

// Frame statistic: microseconds the room drawing spent switching and clearing targets this frame
// (reset at every frame begin, whether or not the frame is profiled).
void Profiler_AddSurfaceSwitchTime(int64_t microseconds);
int64_t Profiler_GetSurfaceSwitchTime();
