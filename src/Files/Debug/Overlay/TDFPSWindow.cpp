// TDFPSWindow: one series per timing bar, the title with the renderer's counts, the bar strip over a fifteenth of a second and the plot.
#include "Files/Debug/Overlay/TDFPSWindow.h"

#include <imgui.h>

#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Debug/Overlay/OverlayPlot.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Turns the frame's timing bars into a strip for the current frame and a scrolling plot of past
// ones. Draw first lets a few frames pass, then makes the series match the bar count, adds one
// point to each and lays out the window. Series 0 holds bar 0 alone, drawn as the frame time;
// series i above it holds the sum of bars 1 to i, so their lines stack. AddPoints advances the
// clock and raises the top that DrawPlot uses as its axis limits, so it has to run before the
// plot.
constexpr double kMicrosecondsPerSecond = 1000000.0;
// Frames whose bars reach past a thirtieth of a second do not raise the plot's top: one slow frame
// (loading, a collection) would flatten every later one.
constexpr double kSlowFrameSeconds = 1.0 / 30.0;
// The window starts this share of the game window wide, its height fitted to its content.
constexpr float kFirstWidthShare = 0.8f;
// The bar strip: its label column and the space kept right of it come in steps of this many pixels.
constexpr float kStripStep = 75.0f;
constexpr int kStripQuarters = 4;
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
// The plot's frame and background grey, and its height.
constexpr float kPlotGrey = 0.2f;
constexpr float kPlotHeight = 200.0f;
constexpr float kFirstLineWeight = 0.5f;
constexpr float kHistoryMin = 1.0f;
constexpr float kHistoryMax = 30.0f;

// A bar whose end is not after its start counts as zero instead of giving a negative or wrapped
// length. A start of 1000 and an end of 17000 give 0.016.
double Seconds(const DebugTimingBar& bar)
{
    return bar.end > bar.start ? static_cast<double>(bar.end - bar.start) / kMicrosecondsPerSecond : 0.0;
}

void PlotSeries(const char* label, const TimingSeries& series)
{
    const std::vector<TimingPoint>& points = series.Points();
    if (points.empty()) {
        // An empty series has no first point to take an address from, so null arrays go in with a
        // count of 0.
        ImPlot::PlotLine(label, static_cast<const float*>(nullptr), static_cast<const float*>(nullptr), 0);
        return;
    }
    // The x and y values sit side by side in one array of points, so the stride is a whole
    // TimingPoint and both pointers start inside point 0. The offset tells PlotLine where to begin
    // before it wraps.
    ImPlot::PlotLine(label, &points[0].x, &points[0].y, static_cast<int>(points.size()), ImPlotLineFlags_None,
                     series.Offset(), static_cast<int>(sizeof(TimingPoint)));
}

}  // namespace

TDFPSWindow::TDFPSWindow() : TDDebugWindowBase("FPS", DEBUG_OVERLAY_FPS_WINDOW) {}

void TDFPSWindow::MakeSeries(int32_t bars)
{
    // Assigning fresh series drops the history, because a changed bar count alters what the sums
    // stand for.
    m_series.assign(static_cast<size_t>(bars), TimingSeries());
    m_seriesCount = bars;
    // The value -1 means no map has been added yet; later rebuilds keep the first one.
    if (m_colormap != -1) {
        return;
    }
    int32_t count = 0;
    const DebugTimingBar* records = DebugView_TimingBars(&count);
    std::vector<ImU32> colours;
    // With 4 records the map gets 5 entries: white, the colours of records 1 to 3, then white
    // again.
    colours.push_back(kWhite);
    for (int32_t i = 1; i < count; ++i) {
        colours.push_back(records[i].colour);
    }
    colours.push_back(kWhite);
    m_colormap = ImPlot::AddColormap("FPS", colours.data(), static_cast<int>(colours.size()), true);
}

void TDFPSWindow::AddPoints()
{
    int32_t count = 0;
    const DebugTimingBar* bars = DebugView_TimingBars(&count);
    m_time += ImGui::GetIO().DeltaTime;
    // Needs at least one bar and one series; Draw sizes the series to the bar count just before
    // calling this.
    m_series[0].Add(m_time, static_cast<float>(Seconds(bars[0])));
    double sum = 0.0;
    for (int32_t i = 1; i < count; ++i) {
        sum += Seconds(bars[i]);
        // Stores the running sum, not the bar's own time: bars of 2, 3 and 1 ms give points at
        // 0.002, 0.005 and 0.006.
        m_series[static_cast<size_t>(i)].Add(m_time, static_cast<float>(sum));
    }
    if (count <= 1 || sum < kSlowFrameSeconds) {
        // Rounds the sum up to a power of ten, and the top never drops here: 0.008 asks for 0.01,
        // 0.012 for 0.1. A sum of 0 has a logarithm of minus infinity, which comes back as 0 and
        // leaves the top alone.
        m_yMaximum = std::max(m_yMaximum, std::pow(10.0, std::ceil(std::log10(sum))));
    }
}

void TDFPSWindow::DrawBarStrip(const char* title)
{
    int32_t count = 0;
    const DebugTimingBar* bars = DebugView_TimingBars(&count);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const ImVec2 titleSize = ImGui::CalcTextSize(title, nullptr, true);
    // Rounds up to the next step strictly above the title's width, so small changes in its text
    // rarely shift the strip: 130 pixels give 150, and exactly 150 give 225.
    const float label = std::floor((titleSize.x + kStripStep) / kStripStep) * kStripStep;
    const float width = std::floor(ImGui::GetContentRegionAvail().x - kStripStep - label);
    const float x0 = label + cursor.x;
    const float y0 = cursor.y + ImGui::GetStyle().FramePadding.y;
    const float y1 = y0 + titleSize.y;
    const double start = static_cast<double>(DebugView_FrameStart());
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (int32_t i = 1; i < count; ++i) {
        // The frame's start is subtracted in double before narrowing, as a large microsecond count
        // would lose its low digits in a float.
        const float left = x0 + static_cast<float>((static_cast<double>(bars[i].start) - start) / DEBUG_TIMING_BAR_SCALE) * width;
        const float right = x0 + static_cast<float>((static_cast<double>(bars[i].end) - start) / DEBUG_TIMING_BAR_SCALE) * width;
        list->AddRectFilled(ImVec2(left, y0), ImVec2(right, y1), bars[i].colour);
    }
    // Whole-pixel quarters keep the marks evenly spaced; a width of 603 gives 150, so the last
    // mark falls at 600.
    const int quarter = static_cast<int>(width) / kStripQuarters;
    for (int k = 0; k <= kStripQuarters; ++k) {
        const float x = x0 + static_cast<float>(k * quarter);
        list->AddLine(ImVec2(x, y0), ImVec2(x, y1), kWhite, 1.0f);
    }
    // Draw-list shapes do not move the layout cursor, so this line makes room for the strip above
    // the next items.
    ImGui::NewLine();
}

void TDFPSWindow::DrawPlot()
{
    ImGui::BeginGroup();
    ImGui::Checkbox("Stacked", &stacked);
    ImGui::SameLine();
    ImGui::TextUnformatted("       ");
    ImGui::SameLine();
    ImGui::SliderFloat("History", &historySeconds, kHistoryMin, kHistoryMax, "%.1f s");
    ImGui::EndGroup();
    const ImVec4 grey(kPlotGrey, kPlotGrey, kPlotGrey, g_DebugOverlayState.alpha);
    ImPlot::PushStyleColor(ImPlotCol_FrameBg, grey);
    ImPlot::PushStyleColor(ImPlotCol_PlotBg, grey);
    if (ImPlot::BeginPlot("##Scrolling", ImVec2(-1, kPlotHeight))) {
        ImPlot::SetupLegend(ImPlotLocation_NorthEast, ImPlotLegendFlags_Horizontal);
        const ImPlotAxisFlags axes = ImPlotAxisFlags_NoLabel | ImPlotAxisFlags_NoHighlight;
        ImPlot::SetupAxes(nullptr, nullptr, axes, axes);
        // The limits are forced each time so the view scrolls with the clock: at 42 s with a
        // history of 10 s it shows 32 to 42.
        ImPlot::SetupAxisLimits(ImAxis_X1, m_time - historySeconds, m_time, ImPlotCond_Always);
        ImPlot::SetupAxisLimits(ImAxis_Y1, 0.0, m_yMaximum, ImPlotCond_Always);
        // Applies to whichever line comes next: the first stacked bar, or the frame time when
        // stacking is off.
        ImPlot::SetNextLineStyle(IMPLOT_AUTO_COL, kFirstLineWeight);
        if (stacked) {
            int32_t count = 0;
            const DebugTimingBar* bars = DebugView_TimingBars(&count);
            ImPlot::PushColormap(m_colormap);
            // The second bound keeps the index inside m_series should the bar count differ from
            // the one it was built for.
            for (int32_t i = 1; i < count && i < m_seriesCount; ++i) {
                PlotSeries(bars[i].label, m_series[static_cast<size_t>(i)]);
            }
            ImPlot::PopColormap();
        }
        PlotSeries("FrameTime", m_series[0]);
        ImPlot::EndPlot();
    }
    // Outside the if, so both colours are popped even when BeginPlot returns false.
    ImPlot::PopStyleColor(2);
}

void TDFPSWindow::Draw()
{
    // The first frames' bars hold the overlay's own start-up (fonts, windows): not worth plotting.
    if (m_framesToSkip > 0) {
        --m_framesToSkip;
        return;
    }
    int32_t count = 0;
    DebugView_TimingBars(&count);
    // Must come before AddPoints, which indexes the series by bar number.
    if (m_series.empty() || m_seriesCount != count) {
        MakeSeries(count);
    }
    // Points are added before the window begins, so the history keeps growing while it is
    // collapsed.
    AddPoints();
    ImGui::SetNextWindowSize(ImVec2(kFirstWidthShare * static_cast<float>(GR_D3D_Device().backBufferWidth), -1.0f),
                             ImGuiCond_FirstUseEver);
    char title[160];
    // ImGui takes the window's identity from the part after "###", so the changing counts do not
    // make a new window every frame.
    std::snprintf(title, sizeof title, "FPS - tswaps=%d, vbatches=%d, %dfps###%s",
                  static_cast<int>(GR_D3D_TextureBindCount()), static_cast<int>(VertexBuilder_Stats().drawCalls),
                  static_cast<int>(DebugView_RealFPS()), name.c_str());
    const bool open = ImGui::Begin(title, &visible);
    DrawBarStrip(title);
    if (open) {
        DrawPlot();
    }
    RecordCollapsed();
    // ImGui wants End after every Begin, whatever Begin returned, so this and RecordCollapsed stay
    // outside the test.
    ImGui::End();
}
