// TDAudioWindow: the main-mix plot over the library's debug signal and the table of source records coloured by their state.
#include "Files/Debug/Overlay/TDAudioWindow.h"

#include <imgui.h>

#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/Overlay/OverlayPlot.h"
#include "Files/Sound/AudioDebugRecords.h"
#include "Files/Sound/Audio_Interface.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

const ImVec2 kFirstPosition(20.0f, 40.0f);
const ImVec2 kFirstSize(520.0f, 400.0f);
constexpr float kPlotHeight = 200.0f;
constexpr float kFirstLineWeight = 0.5f;
// The y axis spans the samples seen with half their range again above and below (a silent mix gets
// half a unit each way, so the flat line sits in the middle).
constexpr float kRangeMargin = 0.5f;
constexpr float kFlatRange = 0.000001f;

struct SourceColumn {
    const char* name;
    float width;
};
constexpr SourceColumn kColumns[] = {{"source", 45}, {"buffer", 45}, {"syncSource", 70}, {"numQueued", 65},
                                     {"gain", 40},   {"name", 100},  {"pos", 80}};
constexpr int kTableColumns = 8;

// Text colours of the source states 1 to 5 (pending, playing, paused, stopping, stopped); 0 hides a record.
ImU32 StateColour(uint32_t state)
{
    switch (state) {
    case 1:
        return 0xFFFF00FFu;
    case 2:
        return 0xFF00FFFFu;
    case 3:
        return 0xFFFFFFFFu;
    case 4:
        return 0xFFFFFF00u;
    case 5:
        return 0xFF0000FFu;
    default:
        return 0;
    }
}

void Cell(ImU32 colour, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
void Cell(ImU32 colour, const char* format, ...)
{
    ImGui::TableNextColumn();
    va_list args;
    va_start(args, format);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextV(format, args);
    ImGui::PopStyleColor();
    va_end(args);
}

}  // namespace

TDAudioWindow::TDAudioWindow() : TDDebugWindowBase("Audio", DEBUG_OVERLAY_AUDIO_WINDOW) {}

void TDAudioWindow::DrawMainMix()
{
    // The library copies its main mix only in debug mode: on from the first time the mix is shown
    // with the library running (shown before audio starts, the window asks again later).
    if (!m_debugModeOn) {
        m_debugModeOn = Audio_EngineSetLibraryDebugMode(true);
    }
    if (!ImPlot::BeginPlot("##MainMix", ImVec2(-1, kPlotHeight))) {
        return;
    }
    ImPlot::SetupLegend(ImPlotLocation_NorthEast, ImPlotLegendFlags_Horizontal);
    const ImPlotAxisFlags axes = ImPlotAxisFlags_NoLabel | ImPlotAxisFlags_NoHighlight;
    ImPlot::SetupAxes(nullptr, nullptr, axes, axes);
    const AudioDebugSignalView signal = Audio_AcquireDebugSignalView();
    const float span = m_maximum - m_minimum;
    const float margin = span > kFlatRange ? span * kRangeMargin : kRangeMargin;
    ImPlot::SetupAxisLimits(ImAxis_X1, 0.0, static_cast<double>(signal.frames), ImPlotCond_Always);
    ImPlot::SetupAxisLimits(ImAxis_Y1, m_minimum - margin, m_maximum + margin, ImPlotCond_Always);
    ImPlot::SetNextLineStyle(IMPLOT_AUTO_COL, kFirstLineWeight);
    // A refused signal (audio off, or the library not running) has nothing to plot or hand back.
    if (signal.samples != nullptr && signal.channels > 0 && signal.frames > 0) {
        for (int32_t c = 0; c < signal.channels; ++c) {
            for (int32_t i = 0; i < signal.frames; ++i) {
                const float sample = signal.samples[static_cast<size_t>(i) * signal.channels + c];
                m_minimum = std::min(m_minimum, sample);
                m_maximum = std::max(m_maximum, sample);
            }
            char label[16];
            std::snprintf(label, sizeof label, "ch%d", static_cast<int>(c));
            ImPlot::PlotLine(label, signal.samples + c, signal.frames, 1.0, 0.0, ImPlotLineFlags_None, 0,
                             static_cast<int>(sizeof(float)) * signal.channels);
        }
    }
    if (signal.held) {
        Audio_EngineReleaseDebugSignal();
    }
    ImPlot::EndPlot();
}

void TDAudioWindow::DrawSources()
{
    if (!ImGui::BeginTable("Sources", kTableColumns)) {
        return;
    }
    for (const SourceColumn& column : kColumns) {
        ImGui::TableSetupColumn(column.name, ImGuiTableColumnFlags_WidthFixed, column.width);
    }
    ImGui::TableHeadersRow();
    for (const AudioSourceDebugRow& r : Audio_DebugSourceRows()) {
        const ImU32 colour = StateColour(r.state);
        if (colour == 0) {
            continue;
        }
        ImGui::TableNextRow();
        Cell(colour, "%d", static_cast<int>(r.source));
        Cell(colour, "%d", static_cast<int>(r.buffer));
        Cell(colour, "%d", static_cast<int>(r.syncSource));
        Cell(colour, "%d", static_cast<int>(r.queued));
        Cell(colour, "%d", static_cast<int>(r.gain));
        Cell(colour, "%-10s", r.name.c_str());
        Cell(colour, "%08x", static_cast<unsigned>(r.position));
    }
    ImGui::EndTable();
}

void TDAudioWindow::Draw()
{
    ImGui::SetNextWindowPos(kFirstPosition, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(kFirstSize, ImGuiCond_FirstUseEver);
    ImGui::Begin(name.c_str(), &visible);
    if (ImGui::BeginChild("##Audio")) {
        if (ImGui::CollapsingHeader("Main Mix", ImGuiTreeNodeFlags_DefaultOpen)) {
            DrawMainMix();
        }
        DrawSources();
    }
    ImGui::EndChild();
    RecordCollapsed();
    ImGui::End();
}
