// Surfaces: the table of script render targets, their creation, sizes and drawing, and the surface stack.
#pragma once

#include <cstdint>
#include <vector>

class TBitmap;

struct SurfaceRecord {
    int32_t id;
    int32_t colourTexture;  // engine texture id; -1 while being re-created
    int32_t depthTexture;   // engine texture id of the depth buffer; -1 none
    int32_t width;
    int32_t height;
};

// Entries the surface stack holds: one more than the nested targets the render-target stack allows,
// so the device refusal is what a script meets first.
constexpr int32_t kSurfaceStackSize = 17;

// A new surface for id -1; an existing id has its textures re-created. The id, or -1.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, uint32_t format);
// The application surface is only freed with force.
void GR_Surface_Free(int32_t id, bool force);
// Every surface (display reset, device rebuild, shutdown); surfaces still set as targets leave both
// stacks quietly first.
void GR_Surface_FreeAll();
// Both textures freed (the stack popped once when the surface is a current target); the record stays.
SurfaceRecord* GR_Surface_FreeTextures(int32_t id);
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);

bool GR_Surface_Exists(int32_t id);
// Appends every surface's id in ascending order.
void GR_Surface_GetIds(std::vector<int32_t>* ids);
SurfaceRecord* GR_Surface_Get(int32_t id);
// The recorded size for the application surface, else the record's; -1 without the surface.
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
int32_t GR_Surface_GetDepthTexture(int32_t id);
bool GR_Surface_HasDepth(int32_t id);
// The colour device texture's engine format, 0 when there is none.
uint32_t GR_Surface_GetFormat(int32_t id);
bool GR_Surface_FormatIsSupported(uint32_t format);
const char* GR_Surface_FormatName(uint32_t format);

// New surfaces get a depth buffer only while this is on (initially on).
void GR_Surface_SetDepthEnabled(bool enabled);
bool GR_Surface_GetDepthEnabled();

// A current colour or depth target, or saved in any surface-stack entry.
bool GR_Surface_IsInUse(int32_t id);
// Slot 0 pushes a surface-stack entry (depth -1: the surface's own depth buffer); slots 1..3 only
// change that colour target.
bool GR_Surface_SetTarget(int32_t slot, int32_t id, int32_t depthId);
bool GR_Surface_ResetTarget();
int32_t GR_Surface_GetTarget();
int32_t GR_Surface_GetTargetDepth();
// -1 for a slot outside 0..3.
int32_t GR_Surface_GetTargetExt(int32_t slot);
int32_t GR_Surface_StackCount();
// Entries that saved this camera will not restore it (it is being destroyed).
void GR_Surface_ForgetCamera(int32_t cameraId);

// A w x h copy of the surface's pixels at (x, y) (transparent black outside it), or null.
TBitmap* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

bool GR_Surface_DrawSimple(int32_t id, float x, float y);
bool GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angleDegrees, uint32_t colour,
                        double alpha);
bool GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colourTL, uint32_t colourTR,
                            uint32_t colourBR, uint32_t colourBL, double alpha);
// A missing surface is a script error here.
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, double alpha);
bool GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, double alpha);
bool GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileHorizontally,
                          bool tileVertically, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                          uint32_t colour, double alpha);

// Pixel transfers for buffers: bytes per pixel of the colour texture and of the depth floats.
uint32_t GR_Surface_GetBytesPerPixel(int32_t id);
uint32_t GR_Surface_GetDepthBytesPerPixel(int32_t id);
// The whole colour or depth texture read back, rows top first (a memory-manager block the caller
// frees), or null.
void* GR_Surface_ReadPixels(int32_t id);
void* GR_Surface_ReadDepth(int32_t id);
// Uploads width x height pixels (or depth floats) into the surface; false when refused.
bool GR_Surface_WritePixels(int32_t id, const void* pixels);
bool GR_Surface_WriteDepth(int32_t id, const void* depth);

// Empties the table and the stack without touching the device (tests).
void GR_Surface_ResetForTest();
