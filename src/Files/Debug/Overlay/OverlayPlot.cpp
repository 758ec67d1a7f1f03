// OverlayPlot: the plot context (colour maps, style colours, each plot's limits between frames), the plot's layout with its ticks and labels, clipped lines and the legend.
#include "Files/Debug/Overlay/OverlayPlot.h"

// The vector arithmetic of the library's internal header.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui_internal.h>

#include "Files/Support/Support_Assert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Pixels between the plot's frame and what it holds, and between a label and its axis.
constexpr float kFramePadding = 10.0f;
constexpr float kLabelGap = 3.0f;
// The height of a plot whose size asks for the default.
constexpr float kDefaultPlotHeight = 300.0f;
// About one tick per this many pixels along each axis, and never more ticks than the cap (a huge
// range over a tiny plot would otherwise loop for long).
constexpr float kPixelsPerTickX = 80.0f;
constexpr float kPixelsPerTickY = 40.0f;
constexpr double kMaxTicks = 64.0;
// Half the span given to an axis whose limits meet (a flat line still has room above and below).
constexpr double kFlatHalfSpan = 0.5;
// The legend's swatch side, its inner padding and the gap between entries.
constexpr float kSwatchSize = 10.0f;
constexpr float kLegendPadding = 5.0f;
constexpr float kLegendGap = 10.0f;
// Lines drawn without a weight of their own.
constexpr float kDefaultLineWeight = 1.0f;

// The colour map lines start from: ten well-separated colours (red in the low byte).
constexpr ImU32 kDefaultColours[] = {
    IM_COL32(76, 114, 176, 255), IM_COL32(221, 132, 82, 255), IM_COL32(85, 168, 104, 255),
    IM_COL32(196, 78, 82, 255),  IM_COL32(129, 114, 179, 255), IM_COL32(147, 120, 96, 255),
    IM_COL32(218, 139, 195, 255), IM_COL32(140, 140, 140, 255), IM_COL32(204, 185, 116, 255),
    IM_COL32(100, 181, 205, 255),
};

// colours must hold at least one entry, because NextLineColour takes a remainder by its size.
// AddColormap asserts this for the maps it adds.
struct Colormap {
    std::string name;
    std::vector<ImU32> colours;
    bool qualitative;
};

// What the caller asked of one axis for the plot being built. BeginPlot puts it back to these
// defaults, so the requests have to be repeated each frame.
struct AxisSetup {
    std::string label;
    ImPlotAxisFlags flags = ImPlotAxisFlags_None;
    bool limitsGiven = false;
    double min = 0.0;
    double max = 1.0;
    ImPlotCond cond = ImPlotCond_Once;
};

// What a plot keeps from frame to frame: its limits and the extent of the data it drew last.
struct PlotMemory {
    // Set once the plot has been laid out for the first time. From then on, limits given with any
    // condition but Always are ignored.
    bool initialised = false;
    // These are the limits as given or fitted. ChooseLimits mends swapped, equal or non-finite
    // values in its own copies and leaves these as they are.
    double min[ImAxis_COUNT] = {0.0, 0.0};
    double max[ImAxis_COUNT] = {1.0, 1.0};
    // False when the plot's last frame drew no finite point on that axis; an auto-fitted axis then
    // keeps the limits it had.
    bool fitValid[ImAxis_COUNT] = {false, false};
    double fitMin[ImAxis_COUNT] = {0.0, 0.0};
    double fitMax[ImAxis_COUNT] = {0.0, 0.0};
};

struct LegendEntry {
    std::string label;
    ImU32 colour;
};

// The colour that was in force before a push, so that unwinding the stack from the top brings back
// the earlier values in turn.
struct StylePush {
    ImPlotCol index;
    ImVec4 previous;
};

}  // namespace

// Holds three lifetimes at once: maps and styles that last as long as the context, per-plot memory
// that spans frames, and the state of the one plot being built, most of which BeginPlot resets.
struct ImPlotContext {
    std::vector<Colormap> colormaps;
    std::vector<ImPlotColormap> colormapStack;
    ImVec4 styleColours[ImPlotCol_COUNT];
    std::vector<StylePush> styleStack;
    // Keyed by the user-interface library's id for the plot title. An entry appears at the plot's
    // first layout and stays until the context is deleted.
    std::map<ImGuiID, PlotMemory> plots;

    // The plot being built.
    bool inPlot = false;
    // True once FinishSetup has run for this plot. The axes can no longer be changed then, and a
    // clip rectangle is waiting for EndPlot to take it off.
    bool setUp = false;
    ImGuiID id = 0;
    ImPlotFlags flags = ImPlotFlags_None;
    std::string title;
    // frame is the whole item and area the inner rectangle that data is mapped to, both in screen
    // pixels. The titles, labels and ticks live in the margin between them.
    ImRect frame;
    ImRect area;
    AxisSetup axes[ImAxis_COUNT];
    ImPlotLocation legendLocation = ImPlotLocation_NorthWest;
    ImPlotLegendFlags legendFlags = ImPlotLegendFlags_None;
    std::vector<LegendEntry> legend;
    // The labels of the plot that ended last. BeginPlot clears legend but not this, so the list
    // can still be read between frames.
    std::vector<std::string> lastLegend;
    // Counts only the lines that took their colour from the map; a line with a colour of its own
    // does not use up a turn.
    int colourTurn = 0;
    // This and the weight below serve one line and then go back to automatic. An alpha below 0
    // means no colour was chosen.
    ImVec4 nextColour = IMPLOT_AUTO_COL;
    float nextWeight = IMPLOT_AUTO;
    // The extent of this frame's finite points in data units, taken before clipping; EndPlot hands
    // it to PlotMemory for the next frame's fit.
    bool extentValid[ImAxis_COUNT] = {false, false};
    double extentMin[ImAxis_COUNT] = {0.0, 0.0};
    double extentMax[ImAxis_COUNT] = {0.0, 0.0};
    double min[ImAxis_COUNT] = {0.0, 0.0};
    double max[ImAxis_COUNT] = {1.0, 1.0};
    // Screen points of the polyline being gathered. Keeping the vector here lets its storage be
    // reused from line to line.
    std::vector<ImVec2> run;
};

namespace {

// The context that the ImPlot functions work on. CreateContext fills it only when it is null;
// after that SetCurrentContext switches it.
ImPlotContext* g_Current = nullptr;

ImPlotContext& Context()
{
    SUPPORT_ASSERT(g_Current != nullptr);
    return *g_Current;
}

// For calls that make sense only between a BeginPlot that returned true and its EndPlot.
ImPlotContext& PlotContext()
{
    ImPlotContext& context = Context();
    SUPPORT_ASSERT(context.inPlot);
    return context;
}

// A style colour with alpha below 0 follows the user-interface library's style.
ImU32 StyleColour(ImPlotCol index)
{
    const ImVec4& colour = Context().styleColours[index];
    if (colour.w >= 0.0f) {
        return ImGui::GetColorU32(colour);
    }
    switch (index) {
    case ImPlotCol_FrameBg:
        return ImGui::GetColorU32(ImGuiCol_FrameBg);
    case ImPlotCol_PlotBg:
        return IM_COL32(0, 0, 0, 128);
    case ImPlotCol_PlotBorder:
    case ImPlotCol_LegendBorder:
        return ImGui::GetColorU32(ImGuiCol_Border);
    case ImPlotCol_LegendBg:
        return ImGui::GetColorU32(ImGuiCol_PopupBg);
    case ImPlotCol_AxisGrid:
        // The second argument multiplies the alpha, so grid lines are the text colour at a quarter
        // of its strength.
        return ImGui::GetColorU32(ImGuiCol_Text, 0.25f);
    default:
        return ImGui::GetColorU32(ImGuiCol_Text);
    }
}

// The text before "##" is what a label shows.
std::string Shown(const char* label)
{
    if (label == nullptr) {
        return {};
    }
    // "Load##2" shows "Load", and "##2" shows nothing, which also keeps a line out of the legend.
    const char* hidden = std::strstr(label, "##");
    return hidden != nullptr ? std::string(label, hidden) : std::string(label);
}

// Rounds the ideal spacing to 1, 2, 5 or 10 times a power of ten. A span of 100 over 6 ticks gives
// raw 16.7, magnitude 10 and fraction 1.67, so the step is 20. The span must be above 0 for the
// logarithm; a count below 1 is treated as 1.
double NiceStep(double span, double count)
{
    const double raw = span / std::max(count, 1.0);
    // The floor keeps this right below 1 as well: raw 0.04 has logarithm -1.4, floored to -2, so
    // the magnitude is 0.01, the fraction 4 and the step 0.05.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / magnitude;
    const double nice = fraction < 1.5 ? 1.0 : fraction < 3.0 ? 2.0 : fraction < 7.0 ? 5.0 : 10.0;
    return nice * magnitude;
}

// The tick values inside [min, max] for an axis of this many pixels; none when they cannot be counted.
std::vector<double> Ticks(double min, double max, float pixels, float pixelsPerTick)
{
    std::vector<double> ticks;
    const double span = max - min;
    // Written as a negation so that a NaN span, which fails every comparison, is turned away too.
    if (!(span > 0.0) || !std::isfinite(span) || pixels <= 0.0f) {
        return ticks;
    }
    const double step = NiceStep(span, std::floor(pixels / pixelsPerTick));
    // A range needing more than 64 steps gets no ticks at all, not a shortened set. A span of 100
    // over 8000 pixels at 80 per tick asks for step 1, which is 100 steps, so the list is empty.
    if (!(step > 0.0) || !std::isfinite(step) || span / step > kMaxTicks) {
        return ticks;
    }
    // Starts at the first multiple of the step at or above min: with min -3 and step 2, ceil(-1.5)
    // is -1 and the first tick is -2. The tiny slack keeps a tick that should equal max but has
    // drifted just past it through repeated addition.
    for (double tick = std::ceil(min / step) * step; tick <= max + step * 1e-9; tick += step) {
        // Adding steps across zero can leave a minute remainder, and the ceiling can give negative
        // zero; both become plain 0 so the label reads "0".
        ticks.push_back(std::fabs(tick) < step * 1e-9 ? 0.0 : tick);
    }
    return ticks;
}

// %g gives at most six significant digits and switches to an exponent for large or tiny values,
// which keeps the text well inside the buffer.
std::string TickText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The axis flags switch things off, so a part is shown when its bit is clear.
bool Shows(const AxisSetup& axis, ImPlotAxisFlags flag)
{
    return (axis.flags & flag) == 0;
}

// The axis's limits for this frame: forced, first given, fitted to last frame's data, or kept.
void ChooseLimits(ImPlotContext& context, PlotMemory& memory, ImAxis axis)
{
    const AxisSetup& setup = context.axes[axis];
    // Given limits come first, but unless they are Always they count only at the plot's first
    // layout; an AutoFit axis then follows the data from its second frame on. With neither, a new
    // plot starts at 0 to 1.
    if (setup.limitsGiven && (setup.cond == ImPlotCond_Always || !memory.initialised)) {
        memory.min[axis] = setup.min;
        memory.max[axis] = setup.max;
    } else if ((setup.flags & ImPlotAxisFlags_AutoFit) != 0 && memory.fitValid[axis]) {
        memory.min[axis] = memory.fitMin[axis];
        memory.max[axis] = memory.fitMax[axis];
    }
    double min = memory.min[axis];
    double max = memory.max[axis];
    // One bad end discards both, since the good one says nothing about the span.
    if (!std::isfinite(min) || !std::isfinite(max)) {
        min = 0.0;
        max = 1.0;
    }
    // Has to come before the flat test below, which would otherwise take reversed limits for a
    // span of nothing and widen them the wrong way.
    if (max < min) {
        std::swap(min, max);
    }
    // The span is a divisor when values are turned into pixels. A line that stays at 60 gets
    // limits 59.5 to 60.5 and runs through the middle.
    if (max - min <= 0.0) {
        min -= kFlatHalfSpan;
        max += kFlatHalfSpan;
    }
    context.min[axis] = min;
    context.max[axis] = max;
}

// Text turned a quarter to the left, centred on centre.
void AddUpwardText(ImDrawList* list, const ImVec2& centre, ImU32 colour, const char* text)
{
    const ImVec2 size = ImGui::CalcTextSize(text);
    // The text is first added level, then the vertices it appended are turned in place.
    // Remembering where they start leaves everything drawn earlier in the list untouched.
    const int first = list->VtxBuffer.Size;
    list->AddText(ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f), colour, text);
    for (int v = first; v < list->VtxBuffer.Size; ++v) {
        ImVec2& pos = list->VtxBuffer[v].pos;
        const float dx = pos.x - centre.x;
        const float dy = pos.y - centre.y;
        // Screen y grows downwards, so a vertex 20 pixels right of the centre moves to 20 pixels
        // above it and the text reads from bottom to top.
        pos = ImVec2(centre.x + dy, centre.y - dx);
    }
}

// Settles limits and layout, draws all that lies beneath the lines, and leaves a clip rectangle in
// force. Drawing a line, asking for the plot's position or size, and EndPlot all call it; only the
// first call per plot does the work, so there is one clip rectangle to pop.
void FinishSetup(ImPlotContext& context)
{
    if (context.setUp) {
        return;
    }
    context.setUp = true;
    PlotMemory& memory = context.plots[context.id];
    ChooseLimits(context, memory, ImAxis_X1);
    ChooseLimits(context, memory, ImAxis_Y1);
    // Set only after both axes have chosen, because ChooseLimits reads it; set between them, it
    // would make the Y axis ignore its first given limits.
    memory.initialised = true;

    const AxisSetup& x = context.axes[ImAxis_X1];
    const AxisSetup& y = context.axes[ImAxis_Y1];
    const float line = ImGui::GetTextLineHeight();
    const bool titled = (context.flags & ImPlotFlags_NoTitle) == 0 && !context.title.empty();
    // With a text line of 13 pixels, a titled plot's area starts 10 + 13 + 3 = 26 pixels below the
    // frame's top, an untitled one's 10 below.
    float top = context.frame.Min.y + kFramePadding + (titled ? line + kLabelGap : 0.0f);
    float bottom = context.frame.Max.y - kFramePadding;
    if (Shows(x, ImPlotAxisFlags_NoTickLabels)) bottom -= line + kLabelGap;
    if (Shows(x, ImPlotAxisFlags_NoLabel) && !x.label.empty()) bottom -= line + kLabelGap;
    // A frame too small for its margins gives an area of no height instead of a negative one, and
    // Ticks then returns nothing for it.
    bottom = std::max(bottom, top);
    // The order matters: the Y ticks need only the height, and their widest label decides the left
    // edge. The X ticks have to wait until that edge has fixed the width.
    const std::vector<double> yTicks = Ticks(context.min[ImAxis_Y1], context.max[ImAxis_Y1], bottom - top, kPixelsPerTickY);
    // Stays 0 when labels are off or there are no ticks; the drawing loop below uses that as its
    // sign to draw no tick text.
    float tickWidth = 0.0f;
    if (Shows(y, ImPlotAxisFlags_NoTickLabels)) {
        for (double tick : yTicks) tickWidth = std::max(tickWidth, ImGui::CalcTextSize(TickText(tick).c_str()).x);
    }
    float left = context.frame.Min.x + kFramePadding;
    // The Y label is drawn turned, so the width it takes is the height of a text line.
    if (Shows(y, ImPlotAxisFlags_NoLabel) && !y.label.empty()) left += line + kLabelGap;
    if (tickWidth > 0.0f) left += tickWidth + kLabelGap;
    const float right = std::max(context.frame.Max.x - kFramePadding, left);
    context.area = ImRect(ImVec2(left, top), ImVec2(right, bottom));

    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(context.frame.Min, context.frame.Max, StyleColour(ImPlotCol_FrameBg), ImGui::GetStyle().FrameRounding);
    list->AddRectFilled(context.area.Min, context.area.Max, StyleColour(ImPlotCol_PlotBg));
    const ImU32 grid = StyleColour(ImPlotCol_AxisGrid);
    const ImU32 text = StyleColour(ImPlotCol_AxisText);
    const double ySpan = context.max[ImAxis_Y1] - context.min[ImAxis_Y1];
    for (double tick : yTicks) {
        // Measured up from the bottom: with limits 0 to 100 and an area 200 pixels high, tick 25
        // lies 50 pixels above the bottom edge.
        const float py = static_cast<float>(bottom - (tick - context.min[ImAxis_Y1]) / ySpan * (bottom - top));
        if (Shows(y, ImPlotAxisFlags_NoGridLines)) list->AddLine(ImVec2(left, py), ImVec2(right, py), grid);
        if (tickWidth > 0.0f) {
            const std::string label = TickText(tick);
            const ImVec2 size = ImGui::CalcTextSize(label.c_str());
            // Right-aligned against the axis, so numbers of different lengths end at the same
            // place.
            list->AddText(ImVec2(left - kLabelGap - size.x, py - size.y * 0.5f), text, label.c_str());
        }
    }
    const std::vector<double> xTicks = Ticks(context.min[ImAxis_X1], context.max[ImAxis_X1], right - left, kPixelsPerTickX);
    const double xSpan = context.max[ImAxis_X1] - context.min[ImAxis_X1];
    for (double tick : xTicks) {
        const float px = static_cast<float>(left + (tick - context.min[ImAxis_X1]) / xSpan * (right - left));
        if (Shows(x, ImPlotAxisFlags_NoGridLines)) list->AddLine(ImVec2(px, top), ImVec2(px, bottom), grid);
        if (Shows(x, ImPlotAxisFlags_NoTickLabels)) {
            const std::string label = TickText(tick);
            const ImVec2 size = ImGui::CalcTextSize(label.c_str());
            list->AddText(ImVec2(px - size.x * 0.5f, bottom + kLabelGap), text, label.c_str());
        }
    }
    if (Shows(x, ImPlotAxisFlags_NoLabel) && !x.label.empty()) {
        const ImVec2 size = ImGui::CalcTextSize(x.label.c_str());
        list->AddText(ImVec2((left + right - size.x) * 0.5f, context.frame.Max.y - kFramePadding - size.y), text,
                      x.label.c_str());
    }
    if (Shows(y, ImPlotAxisFlags_NoLabel) && !y.label.empty()) {
        AddUpwardText(list, ImVec2(context.frame.Min.x + kFramePadding + line * 0.5f, (top + bottom) * 0.5f), text,
                      y.label.c_str());
    }
    if (titled) {
        const ImVec2 size = ImGui::CalcTextSize(context.title.c_str());
        list->AddText(ImVec2((context.frame.Min.x + context.frame.Max.x - size.x) * 0.5f, context.frame.Min.y + kFramePadding),
                      StyleColour(ImPlotCol_TitleText), context.title.c_str());
    }
    // Comes last because the labels and titles above lie outside the area and would be cut away.
    // It is intersected with the window's own clip rectangle, and EndPlot pops it.
    list->PushClipRect(context.area.Min, context.area.Max, true);
}

ImU32 NextLineColour(ImPlotContext& context)
{
    if (context.nextColour.w >= 0.0f) {
        return ImGui::GetColorU32(context.nextColour);
    }
    // With nothing pushed, map 0 is used, the one CreateContext always adds first.
    const ImPlotColormap map = context.colormapStack.empty() ? 0 : context.colormapStack.back();
    const std::vector<ImU32>& colours = context.colormaps[map].colours;
    // Colours repeat when they run out: with the ten default ones, the eleventh automatic line has
    // the colour of the first.
    return colours[static_cast<size_t>(context.colourTurn++) % colours.size()];
}

void NoteExtent(ImPlotContext& context, ImAxis axis, double value)
{
    // The first value seeds both ends; starting from 0 would stretch data between 50 and 60 down
    // to zero.
    if (!context.extentValid[axis]) {
        context.extentValid[axis] = true;
        context.extentMin[axis] = context.extentMax[axis] = value;
        return;
    }
    context.extentMin[axis] = std::min(context.extentMin[axis], value);
    context.extentMax[axis] = std::max(context.extentMax[axis], value);
}

// The segment's part inside the area (Liang-Barsky); false when none of it is.
bool ClipSegment(const ImRect& area, double& x0, double& y0, double& x1, double& y1, bool* entered, bool* left)
{
    // The segment is start + t * (dx, dy) with t from 0 to 1, and each edge narrows the range t0
    // to t1 that is kept. For x from -50 to 50 in an area 0 to 100, the left edge gives t = -50 /
    // -100 = 0.5, so the kept part starts at x = 0. The coordinates are left unchanged when the
    // result is false.
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - area.Min.x, area.Max.x - x0, y0 - area.Min.y, area.Max.y - y0};
    for (int k = 0; k < 4; ++k) {
        // The segment runs parallel to this edge: it is either wholly outside it or not limited by
        // it, and dividing by p would fail.
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        // A negative p means the segment crosses this edge going inwards, so it can only raise the
        // start; a positive one goes outwards and can only lower the end.
        if (p[k] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return false;
    }
    *entered = t0 > 0.0;
    *left = t1 < 1.0;
    // Both ends are worked out from the original start, which the next lines overwrite.
    const double sx = x0;
    const double sy = y0;
    x0 = sx + t0 * dx;
    y0 = sy + t0 * dy;
    x1 = sx + t1 * dx;
    y1 = sy + t1 * dy;
    return true;
}

// Draws the gathered points as one joined line and empties the run. Fewer than two points make no
// line and are simply dropped.
void FlushRun(ImPlotContext& context, ImU32 colour, float weight)
{
    if (context.run.size() >= 2) {
        ImGui::GetWindowDrawList()->AddPolyline(context.run.data(), static_cast<int>(context.run.size()), colour,
                                                ImDrawFlags_None, weight);
    }
    context.run.clear();
}

// Draws a line through count points that at(i) gives in reading order.
template <typename PointAt>
void DrawLine(const char* label, int count, PointAt at)
{
    ImPlotContext& context = PlotContext();
    FinishSetup(context);
    // Taken even when there are no points, so a line without data yet keeps its legend entry and
    // the automatic colours of later lines do not shift.
    const ImU32 colour = NextLineColour(context);
    const float weight = context.nextWeight > 0.0f ? context.nextWeight : kDefaultLineWeight;
    context.nextColour = IMPLOT_AUTO_COL;
    context.nextWeight = IMPLOT_AUTO;
    const std::string shown = Shown(label);
    if (!shown.empty()) {
        context.legend.push_back(LegendEntry{shown, colour});
    }
    const ImRect& area = context.area;
    // Pixels per data unit on each axis. ChooseLimits has ordered the limits and widened a flat
    // range before this division.
    const double sx = (area.Max.x - area.Min.x) / (context.max[ImAxis_X1] - context.min[ImAxis_X1]);
    const double sy = (area.Max.y - area.Min.y) / (context.max[ImAxis_Y1] - context.min[ImAxis_Y1]);
    bool havePrevious = false;
    double px = 0.0;
    double py = 0.0;
    context.run.clear();
    for (int i = 0; i < count; ++i) {
        double x = 0.0;
        double y = 0.0;
        at(i, &x, &y);
        // A NaN or infinite value breaks the line: what came before is drawn, and the next finite
        // point starts afresh with no segment across the gap.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            FlushRun(context, colour, weight);
            havePrevious = false;
            continue;
        }
        // Noted before clipping, so an auto-fitted axis can grow next frame to take in points that
        // fall outside the present view.
        NoteExtent(context, ImAxis_X1, x);
        NoteExtent(context, ImAxis_Y1, y);
        const double cx = area.Min.x + (x - context.min[ImAxis_X1]) * sx;
        const double cy = area.Max.y - (y - context.min[ImAxis_Y1]) * sy;
        if (havePrevious) {
            // ClipSegment changes its arguments, so it works on copies; the next segment has to
            // start from the true point, not from where this one met the edge.
            double x0 = px, y0 = py, x1 = cx, y1 = cy;
            bool entered = false;
            bool left = false;
            if (!ClipSegment(area, x0, y0, x1, y1, &entered, &left)) {
                FlushRun(context, colour, weight);
            } else {
                // Within a run the segment's start is already there as the previous end, so it is
                // added only when a run begins. For points inside, outside, inside, the first
                // segment ends at the edge and is flushed, and the second begins a new run where
                // it comes back in.
                if (entered || context.run.empty()) {
                    FlushRun(context, colour, weight);
                    context.run.push_back(ImVec2(static_cast<float>(x0), static_cast<float>(y0)));
                }
                context.run.push_back(ImVec2(static_cast<float>(x1), static_cast<float>(y1)));
                if (left) {
                    FlushRun(context, colour, weight);
                }
            }
        }
        px = cx;
        py = cy;
        havePrevious = true;
    }
    FlushRun(context, colour, weight);
}

// The remainder keeps the sign of the offset in C++, so count is added back: offset -1 with count
// 5 gives -1, then 4. An empty range gives 0 and avoids dividing by zero.
int Wrapped(int offset, int count)
{
    return count > 0 ? ((offset % count) + count) % count : 0;
}

// The stride is in bytes, so the values may sit inside larger records. Copying the bytes makes no
// demand on their alignment.
template <typename T>
double Read(const void* base, int index, int stride)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(base) + static_cast<ptrdiff_t>(index) * stride, sizeof value);
    return static_cast<double>(value);
}

template <typename T>
void PlotValues(const char* label, const T* values, int count, double xscale, double xstart, int offset, int stride)
{
    // Still passes through DrawLine, which uses up the next-line style, takes a colour and adds
    // the legend entry as for a line with points.
    if (values == nullptr || count <= 0) {
        DrawLine(label, 0, [](int, double*, double*) {});
        return;
    }
    // Lets a ring buffer be drawn from its oldest value: with count 4 and offset 3 the values are
    // read in the order 3, 0, 1, 2, while x still rises evenly from xstart.
    const int first = Wrapped(offset, count);
    DrawLine(label, count, [&](int i, double* x, double* y) {
        *x = xstart + static_cast<double>(i) * xscale;
        *y = Read<T>(values, (first + i) % count, stride);
    });
}

// Measures all entries first, since the box's size decides where it goes, then draws them. The
// widths and gaps in both passes must agree or the text will not fit the box.
void DrawLegend(ImPlotContext& context)
{
    if ((context.flags & ImPlotFlags_NoLegend) != 0 || context.legend.empty()) {
        return;
    }
    const bool horizontal = (context.legendFlags & ImPlotLegendFlags_Horizontal) != 0;
    const float line = ImGui::GetTextLineHeight();
    ImVec2 size(0.0f, 0.0f);
    for (const LegendEntry& entry : context.legend) {
        const float width = kSwatchSize + kLabelGap + ImGui::CalcTextSize(entry.label.c_str()).x;
        if (horizontal) {
            // The gap goes only between entries. Texts 30 and 40 pixels wide give 43 + 53 + 10 =
            // 106, and the padding makes the box 116 wide.
            size.x += width + (size.x > 0.0f ? kLegendGap : 0.0f);
            size.y = line;
        } else {
            size.x = std::max(size.x, width);
            size.y += line;
        }
    }
    size += ImVec2(kLegendPadding * 2.0f, kLegendPadding * 2.0f);
    const ImRect& area = context.area;
    const ImPlotLocation at = context.legendLocation;
    // With neither side's bit set the box is centred along that direction; if both were set, west
    // and north would win.
    const float x = (at & ImPlotLocation_West) ? area.Min.x + kLegendPadding
                    : (at & ImPlotLocation_East) ? area.Max.x - kLegendPadding - size.x
                                                 : (area.Min.x + area.Max.x - size.x) * 0.5f;
    const float y = (at & ImPlotLocation_North) ? area.Min.y + kLegendPadding
                    : (at & ImPlotLocation_South) ? area.Max.y - kLegendPadding - size.y
                                                  : (area.Min.y + area.Max.y - size.y) * 0.5f;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(ImVec2(x, y), ImVec2(x + size.x, y + size.y), StyleColour(ImPlotCol_LegendBg));
    list->AddRect(ImVec2(x, y), ImVec2(x + size.x, y + size.y), StyleColour(ImPlotCol_LegendBorder));
    ImVec2 pen(x + kLegendPadding, y + kLegendPadding);
    for (const LegendEntry& entry : context.legend) {
        // Centres the swatch on the text line, whatever the font's height.
        const float swatchTop = pen.y + (line - kSwatchSize) * 0.5f;
        list->AddRectFilled(ImVec2(pen.x, swatchTop), ImVec2(pen.x + kSwatchSize, swatchTop + kSwatchSize), entry.colour);
        list->AddText(ImVec2(pen.x + kSwatchSize + kLabelGap, pen.y), StyleColour(ImPlotCol_LegendText), entry.label.c_str());
        if (horizontal) {
            pen.x += kSwatchSize + kLabelGap + ImGui::CalcTextSize(entry.label.c_str()).x + kLegendGap;
        } else {
            pen.y += line;
        }
    }
}

void ResetStyle(ImPlotContext& context)
{
    for (ImVec4& colour : context.styleColours) {
        colour = IMPLOT_AUTO_COL;
    }
}

}  // namespace

namespace ImPlot {

ImPlotContext* CreateContext()
{
    auto* context = new ImPlotContext();
    // This map has to be the first, as index 0 is what lines fall back on when no map is pushed.
    context->colormaps.push_back(Colormap{"Default", std::vector<ImU32>(std::begin(kDefaultColours), std::end(kDefaultColours)), true});
    ResetStyle(*context);
    // A further context does not take over from the current one; it waits for SetCurrentContext.
    // The caller keeps it until DestroyContext.
    if (g_Current == nullptr) {
        g_Current = context;
    }
    return context;
}

// Null stands for the current context. The global pointer is cleared before the delete so that it
// is not left pointing at freed memory.
void DestroyContext(ImPlotContext* context)
{
    ImPlotContext* doomed = context != nullptr ? context : g_Current;
    if (doomed == g_Current) {
        g_Current = nullptr;
    }
    delete doomed;
}

ImPlotContext* GetCurrentContext()
{
    return g_Current;
}

void SetCurrentContext(ImPlotContext* context)
{
    g_Current = context;
}

// Returns false when there is nothing to draw, and then no plot is open: the set-up calls, the
// lines and EndPlot belong only after a true result. Plots do not nest.
bool BeginPlot(const char* title_id, const ImVec2& size, ImPlotFlags flags)
{
    ImPlotContext& context = Context();
    SUPPORT_ASSERT(!context.inPlot);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    // Made from the whole title, hidden part included, so "Load##a" and "Load##b" look the same
    // but keep separate limits.
    const ImGuiID id = ImGui::GetID(title_id);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 extent = ImGui::CalcItemSize(size, avail.x, kDefaultPlotHeight);
    const ImRect frame(window->DC.CursorPos, window->DC.CursorPos + extent);
    // Takes up the space even if the plot is then found to be out of view, so what follows it does
    // not move and scrolling stays steady.
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, id)) {
        return false;
    }
    context.inPlot = true;
    context.setUp = false;
    context.id = id;
    context.flags = flags;
    context.title = Shown(title_id);
    context.frame = frame;
    context.area = frame;
    // Clears the axis requests only; the limits in use last frame are in the plot's memory and
    // carry on.
    for (AxisSetup& axis : context.axes) {
        axis = AxisSetup{};
    }
    context.legendLocation = ImPlotLocation_NorthWest;
    context.legendFlags = ImPlotLegendFlags_None;
    context.legend.clear();
    context.colourTurn = 0;
    context.nextColour = IMPLOT_AUTO_COL;
    context.nextWeight = IMPLOT_AUTO;
    for (int axis = 0; axis < ImAxis_COUNT; ++axis) {
        context.extentValid[axis] = false;
    }
    return true;
}

void EndPlot()
{
    ImPlotContext& context = PlotContext();
    // A plot with no lines has not been laid out yet. This draws its background and pushes the
    // clip rectangle that is popped just below.
    FinishSetup(context);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PopClipRect();
    // Drawn after the pop, so the legend lies over the lines and is not cut at the area's edge.
    DrawLegend(context);
    list->AddRect(context.area.Min, context.area.Max, StyleColour(ImPlotCol_PlotBorder));
    PlotMemory& memory = context.plots[context.id];
    for (int axis = 0; axis < ImAxis_COUNT; ++axis) {
        // A frame without data clears the validity as well, so the next one holds its limits
        // instead of fitting to an old extent.
        memory.fitValid[axis] = context.extentValid[axis];
        memory.fitMin[axis] = context.extentMin[axis];
        memory.fitMax[axis] = context.extentMax[axis];
    }
    context.lastLegend.clear();
    for (const LegendEntry& entry : context.legend) {
        context.lastLegend.push_back(entry.label);
    }
    context.inPlot = false;
}

void SetupAxis(ImAxis axis, const char* label, ImPlotAxisFlags flags)
{
    ImPlotContext& context = PlotContext();
    // The layout is made from these values, so they must come before the first line and before any
    // question about the plot's position or size.
    SUPPORT_ASSERT(!context.setUp && axis >= 0 && axis < ImAxis_COUNT);
    // Sets the label and flags only; limits given earlier for the axis remain, so the two set-up
    // calls may come in either order.
    context.axes[axis].label = Shown(label);
    context.axes[axis].flags = flags;
}

void SetupAxes(const char* x_label, const char* y_label, ImPlotAxisFlags x_flags, ImPlotAxisFlags y_flags)
{
    SetupAxis(ImAxis_X1, x_label, x_flags);
    SetupAxis(ImAxis_Y1, y_label, y_flags);
}

void SetupAxisLimits(ImAxis axis, double v_min, double v_max, ImPlotCond cond)
{
    ImPlotContext& context = PlotContext();
    // Limits are read once, when the layout is made, so a later call could have no effect on this
    // plot. Reversed ones are accepted and put in order by ChooseLimits.
    SUPPORT_ASSERT(!context.setUp && axis >= 0 && axis < ImAxis_COUNT);
    AxisSetup& setup = context.axes[axis];
    setup.limitsGiven = true;
    setup.min = v_min;
    setup.max = v_max;
    setup.cond = cond;
}

void SetupAxesLimits(double x_min, double x_max, double y_min, double y_max, ImPlotCond cond)
{
    SetupAxisLimits(ImAxis_X1, x_min, x_max, cond);
    SetupAxisLimits(ImAxis_Y1, y_min, y_max, cond);
}

void SetupLegend(ImPlotLocation location, ImPlotLegendFlags flags)
{
    // Unlike the axes, the legend may be set up after lines have been drawn, because it is not
    // read until EndPlot.
    ImPlotContext& context = PlotContext();
    context.legendLocation = location;
    context.legendFlags = flags;
}

void SetNextLineStyle(const ImVec4& colour, float weight)
{
    // Needs no open plot, but BeginPlot resets the style, so it has to be set after that call and
    // before the line it is for.
    ImPlotContext& context = Context();
    context.nextColour = colour;
    context.nextWeight = weight;
}

void PlotLine(const char* label_id, const float* values, int count, double xscale, double xstart, ImPlotLineFlags,
              int offset, int stride)
{
    PlotValues(label_id, values, count, xscale, xstart, offset, stride);
}

void PlotLine(const char* label_id, const double* values, int count, double xscale, double xstart, ImPlotLineFlags,
              int offset, int stride)
{
    PlotValues(label_id, values, count, xscale, xstart, offset, stride);
}

void PlotLine(const char* label_id, const uint32_t* values, int count, double xscale, double xstart, ImPlotLineFlags,
              int offset, int stride)
{
    PlotValues(label_id, values, count, xscale, xstart, offset, stride);
}

void PlotLine(const char* label_id, const float* xs, const float* ys, int count, ImPlotLineFlags, int offset, int stride)
{
    if (xs == nullptr || ys == nullptr || count <= 0) {
        DrawLine(label_id, 0, [](int, double*, double*) {});
        return;
    }
    // One offset and one stride serve both arrays, so each x stays paired with the y of the same
    // index.
    const int first = Wrapped(offset, count);
    DrawLine(label_id, count, [&](int i, double* x, double* y) {
        const int index = (first + i) % count;
        *x = Read<float>(xs, index, stride);
        *y = Read<float>(ys, index, stride);
    });
}

// A name already present gives back its existing index and the colours passed are ignored, so
// repeating the call each frame adds nothing. New colours are copied, and since maps are only ever
// appended an index stays good for the context's life.
ImPlotColormap AddColormap(const char* name, const ImU32* colours, int size, bool qualitative)
{
    ImPlotContext& context = Context();
    const ImPlotColormap known = GetColormapIndex(name);
    if (known >= 0) {
        return known;
    }
    SUPPORT_ASSERT(colours != nullptr && size > 0);
    context.colormaps.push_back(Colormap{name != nullptr ? name : "", std::vector<ImU32>(colours, colours + size), qualitative});
    return static_cast<ImPlotColormap>(context.colormaps.size() - 1);
}

ImPlotColormap GetColormapIndex(const char* name)
{
    const ImPlotContext& context = Context();
    for (size_t k = 0; k < context.colormaps.size(); ++k) {
        // A null name matches nothing, not even a map stored under an empty name.
        if (name != nullptr && context.colormaps[k].name == name) {
            return static_cast<ImPlotColormap>(k);
        }
    }
    return -1;
}

int GetColormapSize(ImPlotColormap map)
{
    const ImPlotContext& context = Context();
    return map >= 0 && static_cast<size_t>(map) < context.colormaps.size()
               ? static_cast<int>(context.colormaps[map].colours.size())
               : 0;
}

ImU32 GetColormapColorU32(int index, ImPlotColormap map)
{
    const int size = GetColormapSize(map);
    // The index wraps both ways: in a map of ten, 12 gives colour 2 and -1 gives colour 9. An
    // unknown map gives 0, which is fully transparent.
    return size > 0 ? Context().colormaps[map].colours[static_cast<size_t>(Wrapped(index, size))] : 0;
}

void PushColormap(ImPlotColormap map)
{
    ImPlotContext& context = Context();
    SUPPORT_ASSERT(map >= 0 && static_cast<size_t>(map) < context.colormaps.size());
    // The stack belongs to the context and not to a plot, so a map stays in use for later plots
    // until it is popped.
    context.colormapStack.push_back(map);
}

void PopColormap(int count)
{
    ImPlotContext& context = Context();
    SUPPORT_ASSERT(count >= 0 && static_cast<size_t>(count) <= context.colormapStack.size());
    context.colormapStack.resize(context.colormapStack.size() - static_cast<size_t>(count));
}

void PushStyleColor(ImPlotCol index, const ImVec4& colour)
{
    ImPlotContext& context = Context();
    SUPPORT_ASSERT(index >= 0 && index < ImPlotCol_COUNT);
    // The old colour is saved before it is replaced. Pushing one with alpha below 0 makes the
    // entry follow the user-interface library's style until the pop.
    context.styleStack.push_back(StylePush{index, context.styleColours[index]});
    context.styleColours[index] = colour;
}

void PushStyleColor(ImPlotCol index, ImU32 colour)
{
    // A packed colour's alpha converts to between 0 and 1, so this form cannot ask for the
    // automatic colour.
    PushStyleColor(index, ImGui::ColorConvertU32ToFloat4(colour));
}

void PopStyleColor(int count)
{
    ImPlotContext& context = Context();
    SUPPORT_ASSERT(count >= 0 && static_cast<size_t>(count) <= context.styleStack.size());
    // Undone newest first. If one entry was pushed red and then blue, the first pop brings back
    // red and the second the colour from before both.
    for (int k = 0; k < count; ++k) {
        const StylePush& push = context.styleStack.back();
        context.styleColours[push.index] = push.previous;
        context.styleStack.pop_back();
    }
}

ImVec2 GetPlotPos()
{
    ImPlotContext& context = PlotContext();
    // The area is known only after layout, so asking for it closes the axis set-up for this plot;
    // the same holds for GetPlotSize.
    FinishSetup(context);
    return context.area.Min;
}

ImVec2 GetPlotSize()
{
    ImPlotContext& context = PlotContext();
    FinishSetup(context);
    return context.area.GetSize();
}

}  // namespace ImPlot

// Returns a copy, empty when there is no context. A plot skipped by BeginPlot does not reach
// EndPlot, so the list remains that of the last plot finished.
std::vector<std::string> OverlayPlot_LastLegend()
{
    return g_Current != nullptr ? g_Current->lastLegend : std::vector<std::string>{};
}
