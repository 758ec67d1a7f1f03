// DebugDraw2D: the debug overlay's screen-space drawing state, set up and restored around drawing over the finished frame.
#pragma once

struct D3DTexture;

// Pushes the GPU state stack and keeps the depth-test, cull, fog and lighting states and the view and
// projection matrices; then positions are back-buffer pixels (x right, y down, z + 16000 between the
// planes 1 and 32000) with depth test, culling, fog and lighting off and blending on, and the overlay's
// texture on stage 0. Not nested.
void DebugView_BeginDraw2D();
// The screen-space state alone (no push, nothing kept): what DebugView_BeginDraw2D sets, again, for a
// draw command that asks for it. Only between the two.
void DebugView_SetupRenderState();
// Draws what was batched under that state, then puts the kept states and matrices back and pops the
// stack. Only after DebugView_BeginDraw2D.
void DebugView_EndDraw2D();
// True between the two (tests and asserts).
bool DebugView_InDraw2D();

// The overlay's texture, bound to stage 0 while drawing (the overlay hands it down when its graphics
// are set up; the drawing-state reset forgets it: null).
void DebugView_SetOverlayTexture(D3DTexture* texture);
D3DTexture* DebugView_GetOverlayTexture();
