// TDMemoryView: the memory figures and the collector's last pass taken every frame, the two sections with their graphs, and the collector's buttons.
#include "Files/Debug/Overlay/TDMemoryView.h"

#include <imgui.h>

#include "Files/Code/Script.h"
#include "Files/Debug/DebugMemory.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/Overlay/OverlayPlot.h"

#include <algorithm>
#include <cstdarg>

namespace {

const ImVec2 kFirstSize(500.0f, 400.0f);
constexpr double kBytesPerMegabyte = 1048576.0;
constexpr float kPlotHeight = 200.0f;
constexpr float kFirstLineWeight = 0.5f;
constexpr ImPlotAxisFlags kGraphAxes = ImPlotAxisFlags_AutoFit | ImPlotAxisFlags_NoHighlight;

// The attribute makes the compiler check the arguments from the third on against the format in the
// second.
void Row(const char* name, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
// Fills one row of a two-column layout and ends in the first column again, so calls can follow one
// another. Columns(2) must be in force.
void Row(const char* name, const char* format, ...)
{
    ImGui::TextUnformatted(name);
    ImGui::NextColumn();
    va_list args;
    va_start(args, format);
    ImGui::TextV(format, args);
    va_end(args);
    ImGui::NextColumn();
}

// Draws two histories over the same stretch of frames; the template serves both megabytes (double)
// and object counts (uint32_t). When BeginPlot returns false nothing was opened, so EndPlot must
// not be called.
template <typename T>
void Graph(const char* title, const char* yLabel, double start, const char* first, const History<T>& a,
           const char* second, const History<T>& b)
{
    if (!ImPlot::BeginPlot(title, ImVec2(-1, kPlotHeight))) {
        return;
    }
    ImPlot::SetupLegend(ImPlotLocation_NorthEast, ImPlotLegendFlags_Horizontal);
    ImPlot::SetupAxes("frames", yLabel, kGraphAxes, kGraphAxes);
    // Forced on each draw, so the x range keeps its full width while the histories fill and then
    // moves along with the frames.
    ImPlot::SetupAxisLimits(ImAxis_X1, start, start + HISTORY_CAPACITY, ImPlotCond_Always);
    // Applies to the next line only, so the second one keeps the default weight.
    ImPlot::SetNextLineStyle(IMPLOT_AUTO_COL, kFirstLineWeight);
    // The x step is 1 and the first x is start, so sample i is drawn at start + i.
    ImPlot::PlotLine(first, a.Data(), a.Count(), 1.0, start);
    ImPlot::PlotLine(second, b.Data(), b.Count(), 1.0, start);
    ImPlot::EndPlot();
}

}  // namespace

TDMemoryView::TDMemoryView() : TDDebugWindowBase("Memory", DEBUG_OVERLAY_MEMORY_WINDOW) {}

// Stays at 0 until more frames than the capacity have been drawn, then moves on by one per frame.
// With a capacity of 100, frame 40 gives 0 and frame 150 gives 50.
double TDMemoryView::GraphStart() const
{
    return static_cast<double>(std::max(m_frameCounter - HISTORY_CAPACITY, 0));
}

// Shows the figures Draw sampled in this frame, so text and graph agree. 1572864 bytes read as
// "1572864 (0x00180000) bytes 1.50MB".
void TDMemoryView::DrawMemory(uint64_t inUse, uint64_t freePooled)
{
    ImGui::Columns(2);
    ImGui::TextUnformatted("Allocated memory");
    ImGui::NextColumn();
    ImGui::TextUnformatted("Free memory");
    ImGui::NextColumn();
    for (uint64_t bytes : {inUse, freePooled}) {
        ImGui::Text("%lld (0x%08llx) bytes %.2fMB", static_cast<long long>(bytes), static_cast<unsigned long long>(bytes),
                    static_cast<double>(bytes) / kBytesPerMegabyte);
        ImGui::NextColumn();
    }
    // Back to one column first, so that the graph gets the window's whole width.
    ImGui::Columns(1);
    Graph("Memory Graph", "MB", GraphStart(), "alloc", m_allocated, "free", m_free);
}

// Draws the collector's switches, the figures of its last pass and its graph. The figures are zero
// unless the pass is known and its generation is in range, the same rule Draw uses for the
// histories.
void TDMemoryView::DrawCollector()
{
    if (ImGui::Button("Force Collection")) {
        GC_RequestCollection();
    }
    ImGui::SameLine();
    if (ImGui::Button("Toggle GC")) {
        // Flips the collector's own setting, so the "GC Enabled" row below shows the new value in
        // the same frame.
        GC_GetState().enabled = !GC_GetState().enabled;
    }
    const GCPassStats stats = GC_GetLastPassStats();
    const bool valid = stats.known && stats.generation <= GC_ALL_GENERATIONS;
    ImGui::Columns(2);
    Row("GC Enabled", "%s", GC_GetState().enabled ? "true" : "false");
    Row("Objects Touched", "%d", valid ? stats.touched : 0);
    Row("Objects Collected", "%d", valid ? stats.collected : 0);
    Row("Traversal Time", "%lld", static_cast<long long>(valid ? stats.time : 0));
    Row("Collection Time", "%d", static_cast<int>(valid ? stats.time : 0));
    Row("GC Frame", "%d", stats.pass);
    Row("Generation Collected", "%d", stats.generation);
    // The loop below runs up to and including GC_ALL_GENERATIONS, hence the extra element.
    int32_t counts[GC_ALL_GENERATIONS + 1];
    GC_CountObjectsByGeneration(counts);
    for (int32_t g = 0; g <= GC_ALL_GENERATIONS; ++g) {
        ImGui::Text("Generation %d", static_cast<int>(g));
        ImGui::NextColumn();
        ImGui::Text("%d", static_cast<int>(counts[g]));
        ImGui::NextColumn();
    }
    ImGui::Columns(1);
    Graph("GC graph", "num objects", GraphStart(), "touched", m_touched, "collected", m_collected);
}

// The samples are taken before Begin, so a collapsed window still records them. Each history gets
// one value per call, which keeps all of them in step with the frame counter.
void TDMemoryView::Draw()
{
    uint64_t inUse = 0;
    uint64_t freePooled = 0;
    uint64_t peak = 0;
    Debug_GetMemoryUsage(&inUse, &freePooled, &peak);
    m_allocated.Add(static_cast<double>(inUse) / kBytesPerMegabyte);
    m_free.Add(static_cast<double>(freePooled) / kBytesPerMegabyte);
    const GCPassStats stats = GC_GetLastPassStats();
    const bool valid = stats.known && stats.generation <= GC_ALL_GENERATIONS;
    // A pass that is not valid is recorded as 0 instead of being left out, or the two collector
    // histories would fall behind the memory ones.
    m_touched.Add(valid ? static_cast<uint32_t>(stats.touched) : 0u);
    m_collected.Add(valid ? static_cast<uint32_t>(stats.collected) : 0u);

    ImGui::SetNextWindowSize(kFirstSize, ImGuiCond_FirstUseEver);
    if (ImGui::Begin(name.c_str(), &visible)) {
        // The headers need the full width, so any column layout is ended first.
        ImGui::Columns(1);
        if (ImGui::CollapsingHeader("Memory##header", ImGuiTreeNodeFlags_DefaultOpen)) {
            DrawMemory(inUse, freePooled);
        }
        if (ImGui::CollapsingHeader("Garbage Collector##header", ImGuiTreeNodeFlags_DefaultOpen)) {
            DrawCollector();
        }
    }
    RecordCollapsed();
    ImGui::End();
    // Counted after drawing and also while collapsed, so the first frame is drawn with the counter
    // at 0.
    ++m_frameCounter;
}
