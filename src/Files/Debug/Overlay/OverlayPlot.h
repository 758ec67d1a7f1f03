// OverlayPlot: line plots drawn into the user-interface library's draw lists, under the plotting calls the overlay's windows make: contexts, plots, axes with their limits, legends, line styles, lines with offset and stride, colour maps and style colours.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

struct ImPlotContext;

using ImPlotFlags = int;
using ImPlotAxisFlags = int;
using ImPlotCond = int;
using ImPlotLocation = int;
using ImPlotLegendFlags = int;
using ImPlotLineFlags = int;
using ImPlotCol = int;
using ImPlotColormap = int;
using ImAxis = int;

enum ImAxis_ { ImAxis_X1 = 0, ImAxis_Y1 = 1, ImAxis_COUNT = 2 };

enum ImPlotFlags_ {
    ImPlotFlags_None = 0,
    ImPlotFlags_NoTitle = 1 << 0,
    ImPlotFlags_NoLegend = 1 << 1,
};

enum ImPlotAxisFlags_ {
    ImPlotAxisFlags_None = 0,
    ImPlotAxisFlags_NoLabel = 1 << 0,
    ImPlotAxisFlags_NoGridLines = 1 << 1,
    ImPlotAxisFlags_NoTickLabels = 1 << 2,
    // Hovering an axis never highlights it here: the flag is accepted and means what it says.
    ImPlotAxisFlags_NoHighlight = 1 << 3,
    // The axis spans the data the plot drew in its previous frame (unless its limits are forced).
    ImPlotAxisFlags_AutoFit = 1 << 4,
};

enum ImPlotCond_ {
    ImPlotCond_None = ImGuiCond_None,
    ImPlotCond_Always = ImGuiCond_Always,
    ImPlotCond_Once = ImGuiCond_Once,
};

enum ImPlotLocation_ {
    ImPlotLocation_Center = 0,
    ImPlotLocation_North = 1 << 0,
    ImPlotLocation_South = 1 << 1,
    ImPlotLocation_West = 1 << 2,
    ImPlotLocation_East = 1 << 3,
    ImPlotLocation_NorthWest = ImPlotLocation_North | ImPlotLocation_West,
    ImPlotLocation_NorthEast = ImPlotLocation_North | ImPlotLocation_East,
    ImPlotLocation_SouthWest = ImPlotLocation_South | ImPlotLocation_West,
    ImPlotLocation_SouthEast = ImPlotLocation_South | ImPlotLocation_East,
};

enum ImPlotLegendFlags_ {
    ImPlotLegendFlags_None = 0,
    ImPlotLegendFlags_Horizontal = 1 << 0,
};

enum ImPlotLineFlags_ { ImPlotLineFlags_None = 0 };

enum ImPlotCol_ {
    ImPlotCol_FrameBg = 0,
    ImPlotCol_PlotBg,
    ImPlotCol_PlotBorder,
    ImPlotCol_LegendBg,
    ImPlotCol_LegendBorder,
    ImPlotCol_LegendText,
    ImPlotCol_TitleText,
    ImPlotCol_AxisText,
    ImPlotCol_AxisGrid,
    ImPlotCol_COUNT
};

// "Choose for me": the line's colour from the colour map, its weight 1.
constexpr float IMPLOT_AUTO = -1.0f;
#define IMPLOT_AUTO_COL ImVec4(0, 0, 0, -1)

namespace ImPlot {

// The first context made becomes the current one.
ImPlotContext* CreateContext();
// Null destroys the current one.
void DestroyContext(ImPlotContext* context = nullptr);
ImPlotContext* GetCurrentContext();
void SetCurrentContext(ImPlotContext* context);

// A plot as one item of the current window: a size of -1 (or 0) across takes the available width,
// 0 down a default height. False when the plot is clipped away: then nothing else of it is called.
bool BeginPlot(const char* title_id, const ImVec2& size = ImVec2(-1, 0), ImPlotFlags flags = ImPlotFlags_None);
void EndPlot();

// Set-up, after BeginPlot and before the first line.
void SetupAxis(ImAxis axis, const char* label = nullptr, ImPlotAxisFlags flags = ImPlotAxisFlags_None);
void SetupAxes(const char* x_label, const char* y_label, ImPlotAxisFlags x_flags = ImPlotAxisFlags_None,
               ImPlotAxisFlags y_flags = ImPlotAxisFlags_None);
// Once: the plot's first frame only; Always: every frame (the limits are forced).
void SetupAxisLimits(ImAxis axis, double v_min, double v_max, ImPlotCond cond = ImPlotCond_Once);
void SetupAxesLimits(double x_min, double x_max, double y_min, double y_max, ImPlotCond cond = ImPlotCond_Once);
void SetupLegend(ImPlotLocation location, ImPlotLegendFlags flags = ImPlotLegendFlags_None);
// For the next line only.
void SetNextLineStyle(const ImVec4& colour = IMPLOT_AUTO_COL, float weight = IMPLOT_AUTO);

// Lines through count points read from offset on (wrapping around, so a ring buffer reads oldest
// first), stride bytes apart: values at x = xstart + i * xscale, or pairs of x and y arrays. A label's
// text after "##" is not shown; points that are not finite break the line; the line is clipped to
// the plot's area.
void PlotLine(const char* label_id, const float* values, int count, double xscale = 1, double xstart = 0,
              ImPlotLineFlags flags = ImPlotLineFlags_None, int offset = 0, int stride = sizeof(float));
void PlotLine(const char* label_id, const double* values, int count, double xscale = 1, double xstart = 0,
              ImPlotLineFlags flags = ImPlotLineFlags_None, int offset = 0, int stride = sizeof(double));
void PlotLine(const char* label_id, const uint32_t* values, int count, double xscale = 1, double xstart = 0,
              ImPlotLineFlags flags = ImPlotLineFlags_None, int offset = 0, int stride = sizeof(uint32_t));
void PlotLine(const char* label_id, const float* xs, const float* ys, int count,
              ImPlotLineFlags flags = ImPlotLineFlags_None, int offset = 0, int stride = sizeof(float));

// Colour maps: lines without a colour of their own take the current map's colours in turn. A name
// already added answers its map.
ImPlotColormap AddColormap(const char* name, const ImU32* colours, int size, bool qualitative = true);
ImPlotColormap GetColormapIndex(const char* name);
int GetColormapSize(ImPlotColormap map);
ImU32 GetColormapColorU32(int index, ImPlotColormap map);
void PushColormap(ImPlotColormap map);
void PopColormap(int count = 1);

void PushStyleColor(ImPlotCol index, ImU32 colour);
void PushStyleColor(ImPlotCol index, const ImVec4& colour);
void PopStyleColor(int count = 1);

// The plot's area in screen pixels (between BeginPlot and EndPlot, once set up).
ImVec2 GetPlotPos();
ImVec2 GetPlotSize();

}  // namespace ImPlot

// The shown labels of the last plot ended, in drawing order (tests).
std::vector<std::string> OverlayPlot_LastLegend();
