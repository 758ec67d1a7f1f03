// OverlayRender: the overlay's renderer back end: the library's draw lists written into the runner's vertex batch under the screen-space drawing state, one vertex per index, each command under its own scissor.
#pragma once

struct ImDrawData;

// The renderer back end's name; it handles commands whose vertices start past 65,535.
constexpr const char* DEBUG_VIEW_RENDERER_BACKEND = "imgui_impl_td_gfx";

// Draws nothing for an empty framebuffer. Commands longer than one batch request are written in
// pieces of whole triangles. Puts the render state, the matrices and the scissor back afterwards.
void DebugView_RenderDrawData(const ImDrawData* data);
