// Surfaces: the 128-bucket table of surface records, creation and freeing, the surface stack, grabs and draws.
#include "Files/Graphics/Graphics_Surface.h"

#include "Files/Code/Script.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/QuadEmitters.h"
#include "Files/Graphics/RoomViewDraw.h"
#include "Files/Graphics/SpriteCulling.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Platform/TBitmap.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace {

// Buckets of the id table: ids are handed out in order, so id & 127 spreads them evenly.
constexpr int32_t kBucketCount = 128;
// Colour targets a surface can be set on.
constexpr int32_t kSlots = 4;
// Camera ids an entry saves besides real ones.
constexpr int32_t kNoCamera = -1;
// GR_Surface_ForgetCamera writes this over the id of a camera that has gone. RestoreView treats it
// like kNoCamera and looks no camera up.
constexpr int32_t kCameraDestroyed = -2;
// The depth-buffer format of surfaces and the only format grabs accept.
constexpr uint32_t kDepthFormat = 8;
// Code 6 is surface_rgba8unorm in kFormatNames, which matches the four bytes per pixel that the
// grab code below assumes.
constexpr uint32_t kGrabFormat = 6;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr uint64_t kGrabBytesPerPixel = 4;

// A node owns its record: Remove and the two clearing loops delete both together. The key repeats
// record->id so a search need not follow the record pointer.
struct SurfaceNode {
    SurfaceNode* prev;
    SurfaceNode* next;
    int32_t key;
    SurfaceRecord* record;
};

// Head and tail are both null when the bucket is empty. Insert and Remove rely on this to choose
// between patching a neighbour and patching the bucket itself.
struct Bucket {
    SurfaceNode* head;
    SurfaceNode* tail;
};

// What was in force before a surface was set on slot 0. MakeEntry fills it and
// GR_Surface_ResetTarget puts it back, so one entry stands for one set and reset pair.
struct StackEntry {
    int32_t viewport[4];
    float viewArea[5];  // x, y, width, height, angle
    Matrix4 viewMatrix;
    Matrix4 projMatrix;
    int32_t cameraId;
    bool viewFlag;
    uint8_t spriteCulling;
    int32_t savedColour[kSlots];
    int32_t savedDepth;
    bool pushedTarget;  // this entry pushed the render-target stack
};

// The default values here are the start-up state, and GR_Surface_ResetForTest assigns a fresh
// object to get back to it. Buckets hold raw pointers, so their nodes must be deleted before such
// an assignment.
struct SurfaceState {
    Bucket buckets[kBucketCount] = {};
    int32_t count = 0;
    // Freeing surfaces does not lower this, not even GR_Surface_FreeAll, so a stale id held by a
    // script does not start to name a newer surface.
    int32_t nextId = 0;
    bool depthEnabled = true;
    // Surface ids, not texture indices; -1 means that no surface is set on that slot.
    int32_t currentColour[kSlots] = {-1, -1, -1, -1};
    int32_t currentDepth = -1;
    StackEntry stack[kSurfaceStackSize] = {};
    int32_t stackCount = 0;
};

SurfaceState g_Surfaces;

struct FormatName {
    uint32_t code;
    const char* name;
};

constexpr FormatName kFormatNames[] = {
    {6, "surface_rgba8unorm"},   {9, "surface_r16float"},  {10, "surface_r32float"},    {11, "surface_rgba4unorm"},
    {12, "surface_r8unorm"},     {13, "surface_rg8unorm"}, {14, "surface_rgba16float"}, {15, "surface_rgba32float"},
};

// The cast to unsigned keeps the index in 0 to 127 for a negative id as well. Id 300 lands in
// bucket 44, and -1 in bucket 127.
Bucket& BucketOf(int32_t id)
{
    return g_Surfaces.buckets[static_cast<uint32_t>(id) & (kBucketCount - 1)];
}

// An unknown or negative id walks one bucket and gives null, so callers may pass unchecked ids
// from scripts.
SurfaceNode* FindNode(int32_t id)
{
    for (SurfaceNode* node = BucketOf(id).head; node != nullptr; node = node->next) {
        if (node->key == id) {
            return node;
        }
    }
    return nullptr;
}

// Appends at the tail, so a bucket lists its surfaces oldest first. Duplicates are not checked
// here: GR_Surface_Create makes sure the id is free beforehand.
void Insert(SurfaceRecord* record)
{
    Bucket& bucket = BucketOf(record->id);
    auto* node = new SurfaceNode{bucket.tail, nullptr, record->id, record};
    (bucket.tail != nullptr ? bucket.tail->next : bucket.head) = node;
    bucket.tail = node;
    ++g_Surfaces.count;
}

// Unlinks and deletes the node and its record.
void Remove(int32_t id)
{
    SurfaceNode* node = FindNode(id);
    if (node == nullptr) {
        return;
    }
    Bucket& bucket = BucketOf(id);
    (node->prev != nullptr ? node->prev->next : bucket.head) = node->next;
    (node->next != nullptr ? node->next->prev : bucket.tail) = node->prev;
    delete node->record;
    delete node;
    --g_Surfaces.count;
}

bool IsApplicationSurface(int32_t id)
{
    return id == GR_ApplicationSurface_Get()->id;
}

// A failed creation: the record goes, and the application surface is recorded as 1 x 1.
int32_t CreateFailed(SurfaceRecord* record)
{
    if (IsApplicationSurface(record->id)) {
        GR_ApplicationSurface_SetSize(1, 1);
    }
    // This matters when the depth texture failed after the colour texture had been made, as
    // nothing else would refer to that texture once the record is gone.
    GR_Texture_Free(record->colourTexture);
    // Deletes the record, so the caller must not touch its pointer afterwards. When an existing
    // surface was being recreated, its id stops existing too.
    Remove(record->id);
    return -1;
}

// Colour and depth are checked apart because slot 0 may borrow the depth buffer of another
// surface, and that surface is then just as much in use.
bool IsCurrentTarget(int32_t id)
{
    if (id >= 0 && id == g_Surfaces.currentDepth) {
        return true;
    }
    return std::find(std::begin(g_Surfaces.currentColour), std::end(g_Surfaces.currentColour), id) !=
           std::end(g_Surfaces.currentColour);
}

// Passes a missing record through as null, so callers need one test for both a missing surface and
// a missing texture.
D3DTexture* ColourHandle(const SurfaceRecord* record)
{
    return record != nullptr ? GR_Texture_GetHandle(record->colourTexture) : nullptr;
}

D3DTexture* ColourHandleOf(int32_t id)
{
    return ColourHandle(GR_Surface_Get(id));
}

// Has to run before the caller changes the viewport, the view or the current ids, because it reads
// them live. pushedTarget stays false until the caller has really pushed the render targets.
StackEntry MakeEntry()
{
    const GraphicsDevice& device = GR_D3D_Device();
    StackEntry entry = {};
    std::memcpy(entry.viewport, device.viewport, sizeof entry.viewport);
    entry.cameraId = kNoCamera;
    // An active camera is the source of the view rectangle and matrices, and its id is saved so
    // that RestoreView can find it again. Without a camera the device's own view area is copied.
    if (CCamera* camera = g_CameraManager.GetActiveCamera()) {
        entry.viewArea[0] = camera->GetViewX();
        entry.viewArea[1] = camera->GetViewY();
        entry.viewArea[2] = camera->GetViewWidth();
        entry.viewArea[3] = camera->GetViewHeight();
        entry.viewArea[4] = camera->GetViewAngle();
        entry.viewMatrix = camera->GetViewMat();
        entry.projMatrix = camera->GetProjMat();
        entry.cameraId = camera->GetID();
    } else {
        std::memcpy(entry.viewArea, device.viewArea, sizeof entry.viewArea);
    }
    entry.viewFlag = GR_Matrix_GetViewFlag();
    entry.spriteCulling = g_SpriteCulling;
    std::memcpy(entry.savedColour, g_Surfaces.currentColour, sizeof entry.savedColour);
    entry.savedDepth = g_Surfaces.currentDepth;
    return entry;
}

// The camera's view rectangle and matrices as the entry saved them (a surface target had given it its own).
void GiveSavedMatrices(CCamera* camera, const StackEntry& entry)
{
    camera->SetViewX(entry.viewArea[0]);
    camera->SetViewY(entry.viewArea[1]);
    camera->SetViewWidth(entry.viewArea[2]);
    camera->SetViewHeight(entry.viewArea[3]);
    camera->SetViewAngle(entry.viewArea[4]);
    camera->SetViewMat(entry.viewMatrix);
    camera->SetProjMat(entry.projMatrix);
    camera->Apply();
}

// The view of the popped entry back: its camera when it still exists, else its view area.
void RestoreView(const StackEntry& entry)
{
    // The viewport comes back in every case; the rest depends on whether the saved camera can
    // still be found.
    GR_D3D_SetViewport(entry.viewport[0], entry.viewport[1], entry.viewport[2], entry.viewport[3]);
    if (entry.cameraId != kNoCamera && entry.cameraId != kCameraDestroyed) {
        if (CCamera* camera = g_CameraManager.GetCamera(entry.cameraId)) {
            g_CameraManager.SetActiveCamera(entry.cameraId);
            GiveSavedMatrices(camera, entry);
            // For a camera other than the room's current view camera, its own Apply is enough. The
            // room's view camera goes on to the code below, so that the room's view area is set
            // again as well.
            if (entry.cameraId != Room_GetCurrentViewCamera()) {
                return;
            }
        }
    }
    CCamera* active = g_CameraManager.GetActiveCamera();
    Room_SetViewArea(entry.viewArea[0], entry.viewArea[1], entry.viewArea[2], entry.viewArea[3], entry.viewArea[4],
                     active);
    // Written after Room_SetViewArea, which was handed the same camera, so the saved rectangle and
    // matrices are the ones that stand.
    if (active != nullptr) {
        GiveSavedMatrices(active, entry);
    }
}

// Every entry leaves the stacks without messages (the surfaces are all about to go).
void UnwindStacks()
{
    // Pending vertices belong to the targets bound now, so they have to go out before the first
    // pop.
    VertexBuilder_Flush();
    while (g_Surfaces.stackCount > 0) {
        const StackEntry& entry = g_Surfaces.stack[--g_Surfaces.stackCount];
        // Setting a surface that was already current adds an entry without pushing render targets.
        // Popping for such an entry would take away a level belonging to another one.
        if (entry.pushedTarget) {
            GR_D3D_PopRenderTargets();
        }
        GR_Matrix_SetViewFlag(entry.viewFlag);
        g_SpriteCulling = entry.spriteCulling;
    }
    // Slots 1 to 3 are bound directly, without an entry of their own, so they are unbound by hand.
    // Slot 0 is handled by the pops above.
    for (int32_t slot = 1; slot < kSlots; ++slot) {
        if (g_Surfaces.currentColour[slot] != -1) {
            GR_D3D_SetRenderTarget(slot, nullptr, nullptr);
        }
    }
    // With no current ids left, GR_Surface_FreeTextures finds no surface to be a target and does
    // not call GR_Surface_ResetTarget during GR_Surface_FreeAll.
    std::fill(std::begin(g_Surfaces.currentColour), std::end(g_Surfaces.currentColour), -1);
    g_Surfaces.currentDepth = -1;
}

// Copies the visible part of a grab into a w x h block of transparent black.
uint8_t* GrabClipped(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    ReleaseConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                           width, height);
    // Widened to 64 bits before multiplying: a 40000 x 40000 grab needs 6,400,000,000 bytes, more
    // than 32 bits can hold.
    const uint64_t row = static_cast<uint64_t>(width) * kGrabBytesPerPixel;
    auto* block = static_cast<uint8_t*>(MemoryManager::AllocBlock(row * static_cast<uint64_t>(height), __FILE__,
                                                                  __LINE__, true));
    if (block == nullptr) {
        return nullptr;
    }
    // The read itself zero-fills what lies off the texture.
    uint8_t* read = GR_D3D_ReadPixels(texture, x, y, width, height);
    // A failed read still returns the block, so the caller gets a picture of the size it asked
    // for. The read buffer is a separate block and is released here.
    if (read != nullptr) {
        std::memcpy(block, read, row * static_cast<uint64_t>(height));
        MEMORY_FREE(read);
    }
    return block;
}

// Builds a new 32-bit bitmap from tightly packed rows. The pixels stay the caller's to free, and
// the returned bitmap becomes the caller's.
TBitmap* ToBitmap(const uint8_t* pixels, int32_t width, int32_t height)
{
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetFormat(kBitmap32Bit);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    // Source rows have no padding: at width 10 a row is 40 bytes, so row 3 starts at byte 120.
    const size_t row = static_cast<size_t>(width) * kGrabBytesPerPixel;
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* out = nullptr;
        int32_t stride = 0;
        // Each row's address is asked for separately, so the stride is not needed to step between
        // rows. The token must go back to ReleaseScanLine once the row is written.
        void* token = bitmap->GetScanLine(r, &out, &stride);
        if (out == nullptr) {
            delete bitmap;
            return nullptr;
        }
        // Read-back rows are R, G, B, A; the bitmap's are B, G, R, A.
        TBitmap_SwapRedBlue(pixels + row * static_cast<size_t>(r), out, static_cast<uint64_t>(width));
        bitmap->ReleaseScanLine(token);
    }
    return bitmap;
}

}  // namespace

// A negative id makes a new surface; any other id gives new textures to a record that already
// exists, which is how GR_Surface_Resize keeps the id. Returns the id, or -1 on failure.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, uint32_t format)
{
    SurfaceRecord* record = nullptr;
    if (id < 0) {
        // Steps over any id still in the table, because Insert would accept a duplicate and
        // FindNode would then return the older one.
        while (FindNode(g_Surfaces.nextId) != nullptr) {
            ++g_Surfaces.nextId;
        }
        record = new SurfaceRecord{g_Surfaces.nextId++, -1, -1, 0, 0};
        Insert(record);
    } else {
        record = GR_Surface_Get(id);
        if (record == nullptr) {
            return -1;
        }
    }
    // Overwrites the old index without freeing it, so a caller passing an existing id must have
    // freed the textures first.
    record->colourTexture = GR_Texture_CreateEmpty(width, height, true, false, format);
    if (record->colourTexture < 0) {
        return CreateFailed(record);
    }
    // Stays -1 when depth buffers are switched off, and GR_Surface_HasDepth reads it that way.
    record->depthTexture = -1;
    if (g_Surfaces.depthEnabled) {
        record->depthTexture = GR_Texture_CreateEmpty(width, height, false, false, kDepthFormat);
        if (record->depthTexture < 0) {
            return CreateFailed(record);
        }
    }
    // The size is recorded once both textures exist, so a failed creation does not leave a new
    // size behind.
    record->width = width;
    record->height = height;
    // The application surface keeps its size in a record of its own, which the width and height
    // getters read, so both have to be updated.
    if (IsApplicationSurface(record->id)) {
        GR_ApplicationSurface_SetSize(width, height);
    }
    return record->id;
}

// Without force, a request to free the application surface is ignored. The textures go before the
// record, because GR_Surface_FreeTextures has to look the record up by id.
void GR_Surface_Free(int32_t id, bool force)
{
    if (IsApplicationSurface(id) && !force) {
        return;
    }
    // Vertices still waiting may use this surface's texture, so they are sent before it is freed.
    VertexBuilder_Flush();
    GR_Surface_FreeTextures(id);
    Remove(id);
}

// Leaves the record in the table with its old texture indices. The caller must then either
// overwrite them, as GR_Surface_Resize does, or delete the record.
SurfaceRecord* GR_Surface_FreeTextures(int32_t id)
{
    SurfaceRecord* record = GR_Surface_Get(id);
    if (record == nullptr) {
        return nullptr;
    }
    // The target is popped while its textures still exist, as the pop first flushes vertices meant
    // for them.
    if (IsCurrentTarget(id)) {
        GR_Surface_ResetTarget();
    }
    GR_Texture_Free(record->colourTexture);
    GR_Texture_Free(record->depthTexture);
    return record;
}

void GR_Surface_FreeAll()
{
    UnwindStacks();
    // Textures are freed in a first pass with the table whole, since each is looked up by id. The
    // nodes are deleted in a second pass, so no list changes while it is being walked.
    for (Bucket& bucket : g_Surfaces.buckets) {
        for (SurfaceNode* node = bucket.head; node != nullptr; node = node->next) {
            GR_Surface_FreeTextures(node->key);
        }
    }
    for (Bucket& bucket : g_Surfaces.buckets) {
        while (bucket.head != nullptr) {
            SurfaceNode* node = bucket.head;
            bucket.head = node->next;
            delete node->record;
            delete node;
        }
        bucket.tail = nullptr;
    }
    g_Surfaces.count = 0;
    GR_ApplicationSurface_SetId(kNoApplicationSurface);
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height)
{
    // Covers surfaces waiting lower in the stack as well as the current target, since a later
    // reset would bind their old textures again.
    if (GR_Surface_IsInUse(id)) {
        VM_ErrorText(
            "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
            "surface stack.");
        return false;
    }
    // Has to be read before the textures are freed: the format is held by the colour texture and
    // not by the record.
    const uint32_t format = GR_Surface_GetFormat(id);
    VertexBuilder_Flush();
    SurfaceRecord* record = GR_Surface_FreeTextures(id);
    if (record == nullptr) {
        return false;
    }
    // Marks the record as having no textures, so the freed indices are not read again. A width of
    // 0 also makes GR_Surface_DrawStretched refuse it.
    record->colourTexture = -1;
    record->depthTexture = -1;
    record->width = 0;
    if (IsApplicationSurface(id)) {
        GR_ApplicationSurface_SetSize(1, 1);
    }
    // If this fails, CreateFailed removes the record, so the id no longer exists and is not left
    // as an empty surface.
    return GR_Surface_Create(width, height, id, format) >= 0;
}

bool GR_Surface_Exists(int32_t id)
{
    return GR_Surface_Get(id) != nullptr;
}

// Appends to the caller's list and sorts just the added part. Surfaces 0, 1 and 128 come out of
// the buckets as 0, 128, 1 and end up as 0, 1, 128.
void GR_Surface_GetIds(std::vector<int32_t>* ids)
{
    const size_t first = ids->size();
    for (const Bucket& bucket : g_Surfaces.buckets) {
        for (const SurfaceNode* node = bucket.head; node != nullptr; node = node->next) {
            ids->push_back(node->key);
        }
    }
    std::sort(ids->begin() + static_cast<std::ptrdiff_t>(first), ids->end());
}

SurfaceRecord* GR_Surface_Get(int32_t id)
{
    SurfaceNode* node = FindNode(id);
    return node != nullptr ? node->record : nullptr;
}

// Gives -1 for a missing surface. For the application surface the answer comes from its separate
// size record, which is set to 1 x 1 after a failed creation.
int32_t GR_Surface_GetWidth(int32_t id)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    if (record == nullptr) {
        return -1;
    }
    return IsApplicationSurface(id) ? GR_ApplicationSurface_Get()->width : record->width;
}

int32_t GR_Surface_GetHeight(int32_t id)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    if (record == nullptr) {
        return -1;
    }
    return IsApplicationSurface(id) ? GR_ApplicationSurface_Get()->height : record->height;
}

int32_t GR_Surface_GetTexture(int32_t id)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    return record != nullptr ? record->colourTexture : -1;
}

int32_t GR_Surface_GetDepthTexture(int32_t id)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    return record != nullptr ? record->depthTexture : -1;
}

bool GR_Surface_HasDepth(int32_t id)
{
    return GR_Surface_GetDepthTexture(id) >= 0;
}

// Gives 0 when the surface or its texture is missing; no entry in kFormatNames uses that code.
uint32_t GR_Surface_GetFormat(int32_t id)
{
    const D3DTexture* texture = ColourHandleOf(id);
    return texture != nullptr ? texture->format : 0;
}

// The name table doubles as the list of accepted colour formats. The depth format 8 is not in it,
// so it is refused here.
bool GR_Surface_FormatIsSupported(uint32_t format)
{
    return std::any_of(std::begin(kFormatNames), std::end(kFormatNames),
                       [format](const FormatName& f) { return f.code == format; });
}

// Gives a fallback text and not null for an unknown code, so the result can go straight into a %s.
const char* GR_Surface_FormatName(uint32_t format)
{
    for (const FormatName& f : kFormatNames) {
        if (f.code == format) {
            return f.name;
        }
    }
    return "surface_unknown";
}

// Takes effect when textures are created. Existing surfaces keep their depth buffer until a
// resize, which follows the setting in force at that time.
void GR_Surface_SetDepthEnabled(bool enabled)
{
    g_Surfaces.depthEnabled = enabled;
}

bool GR_Surface_GetDepthEnabled()
{
    return g_Surfaces.depthEnabled;
}

// Saved entries count too: a surface covered by a later set is not being drawn to, but a reset
// will make it the target again.
bool GR_Surface_IsInUse(int32_t id)
{
    if (IsCurrentTarget(id)) {
        return true;
    }
    for (int32_t k = 0; k < g_Surfaces.stackCount; ++k) {
        const StackEntry& entry = g_Surfaces.stack[k];
        if (entry.savedDepth == id ||
            std::find(std::begin(entry.savedColour), std::end(entry.savedColour), id) != std::end(entry.savedColour)) {
            return true;
        }
    }
    return false;
}

// Slot 0 opens a new level: it saves the present state, pushes the render targets and moves the
// view to the surface. Slots 1 to 3 just add a colour target to the present level, and the next
// reset puts back what that level's entry saved.
bool GR_Surface_SetTarget(int32_t slot, int32_t id, int32_t depthId)
{
    // A surface on slot 0 uses its own depth buffer by default: a call with slot 0, id 5 and depth
    // -1 ends with colour 5 and depth 5.
    if (slot == 0 && depthId == -1) {
        depthId = id;
    }
    if (slot < 0 || slot >= kSlots) {
        ReleaseConsole->Output("surface_set_target failing as stage not valid %d %d\n", slot, g_Surfaces.stackCount);
        return false;
    }
    // Depth counts for slot 0 alone. With colour 5 and depth 5 current, asking for colour 5 with
    // depth 7 is a change and rebinds the targets.
    const bool changed = !(id == g_Surfaces.currentColour[slot] && (slot != 0 || depthId == g_Surfaces.currentDepth));
    if (changed) {
        if (GR_D3D_Device().device == nullptr) {
            ReleaseConsole->Output("surface_set_target failing as graphics are not valid %d\n", g_Surfaces.stackCount);
            return false;
        }
        VertexBuilder_Flush();
    }
    SurfaceRecord* record = GR_Surface_Get(id);
    if (record == nullptr) {
        VM_ErrorText("Trying to set a surface target that does not exist.");
        return false;
    }
    D3DTexture* depth = nullptr;
    if (depthId != -1) {
        const SurfaceRecord* depthRecord = GR_Surface_Get(depthId);
        if (depthRecord == nullptr) {
            VM_ErrorText("Trying to use a depth buffer of a surface target that does not exist.");
            return false;
        }
        depth = GR_Texture_GetHandle(depthRecord->depthTexture);
    }
    D3DTexture* colour = ColourHandle(record);
    if (colour == nullptr) {
        ReleaseConsole->Output("surface_set_target failing as texture is NULL\n");
        return false;
    }
    // Checked before any entry is written, so a full stack leaves the current targets as they
    // were.
    if (g_Surfaces.stackCount >= kSurfaceStackSize) {
        VM_ErrorText("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (slot != 0) {
        if (!changed) {
            return true;
        }
        g_Surfaces.currentColour[slot] = id;
        return GR_D3D_SetRenderTarget(slot, colour, nullptr);
    }
    StackEntry& entry = g_Surfaces.stack[g_Surfaces.stackCount++];
    // Taken before the push and the view change below, since both alter what the entry has to
    // remember.
    entry = MakeEntry();
    // Setting the same target again still uses up an entry, so that its matching reset has one to
    // remove. Nothing was pushed, and pushedTarget stays false to say so.
    if (!changed) {
        return true;
    }
    // A refusal takes back what this call put on either stack, so the levels stay paired.
    if (!GR_D3D_PushRenderTargets()) {
        --g_Surfaces.stackCount;
        VM_ErrorText("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    entry.pushedTarget = true;
    if (!GR_D3D_SetRenderTarget(0, colour, depth)) {
        GR_D3D_PopRenderTargets();
        --g_Surfaces.stackCount;
        ReleaseConsole->Output("surface_set_target failing as SetRenderTarget failed %d\n", g_Surfaces.stackCount);
        return false;
    }
    // The viewport and view become the whole surface at one unit per pixel, with its top left
    // corner at 0, 0.
    GR_D3D_SetViewport(0, 0, record->width, record->height);
    Room_SetSurfaceView(0, 0, static_cast<float>(record->width), static_cast<float>(record->height), 0);
    // Recorded after the device has accepted the targets, so a refusal above leaves the old ids in
    // place.
    g_Surfaces.currentColour[0] = id;
    g_Surfaces.currentDepth = depthId;
    return true;
}

bool GR_Surface_ResetTarget()
{
    if (g_Surfaces.stackCount == 0) {
        VM_ErrorText("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    // A copy, because the entry's place in the stack is given up below while its values are still
    // needed to restore the view.
    const StackEntry entry = g_Surfaces.stack[g_Surfaces.stackCount - 1];
    // Any differing slot counts, so an extra target set on slots 1 to 3 since the entry was made
    // also causes the render targets to be restored.
    bool changed = entry.savedDepth != g_Surfaces.currentDepth;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        changed = changed || entry.savedColour[slot] != g_Surfaces.currentColour[slot];
    }
    if (changed) {
        if (GR_D3D_Device().device == nullptr) {
            ReleaseConsole->Output("surface_reset_target failing as graphics not valid %d\n", g_Surfaces.stackCount);
            return false;
        }
        VertexBuilder_Flush();
        // The entry is dropped after this succeeds. On failure the stack and the current ids are
        // unchanged.
        if (!GR_D3D_PopRenderTargets()) {
            ReleaseConsole->Output("surface_reset_target failing as RestoreRenderTarget fails %d\n",
                                   g_Surfaces.stackCount);
            return false;
        }
    }
    --g_Surfaces.stackCount;
    std::memcpy(g_Surfaces.currentColour, entry.savedColour, sizeof entry.savedColour);
    g_Surfaces.currentDepth = entry.savedDepth;
    GR_Matrix_SetViewFlag(entry.viewFlag);
    g_SpriteCulling = entry.spriteCulling;
    // When the last level closes during a view pass, the room sets up its own window view, and the
    // saved view is not applied. The GUI pass below works the same way.
    if (Room_IsViewPassRunning() && g_Surfaces.stackCount == 0) {
        Room_RestoreWindowView();
        return true;
    }
    if (Room_IsGUIPassRunning() && g_Surfaces.stackCount == 0) {
        Room_RestoreGUIView();
        return true;
    }
    // If no id changed, the matching set returned before it touched the viewport or view, so there
    // is nothing to put back.
    if (changed) {
        RestoreView(entry);
    }
    return true;
}

int32_t GR_Surface_GetTarget()
{
    return g_Surfaces.currentColour[0];
}

int32_t GR_Surface_GetTargetDepth()
{
    return g_Surfaces.currentDepth;
}

// A slot outside 0 to 3 gives -1, the same answer as a slot with no surface.
int32_t GR_Surface_GetTargetExt(int32_t slot)
{
    return slot >= 0 && slot < kSlots ? g_Surfaces.currentColour[slot] : -1;
}

int32_t GR_Surface_StackCount()
{
    return g_Surfaces.stackCount;
}

// Marks the entries and does not remove them, as each still has a reset to come. RestoreView then
// falls back to the saved view area, and a later camera with the same id is not mistaken for this
// one.
void GR_Surface_ForgetCamera(int32_t cameraId)
{
    for (int32_t k = 0; k < g_Surfaces.stackCount; ++k) {
        if (g_Surfaces.stack[k].cameraId == cameraId) {
            g_Surfaces.stack[k].cameraId = kCameraDestroyed;
        }
    }
}

TBitmap* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (GR_D3D_Device().device == nullptr || width < 1 || height < 1) {
        return nullptr;
    }
    VertexBuilder_Flush();
    D3DTexture* texture = ColourHandleOf(id);
    if (texture == nullptr) {
        return nullptr;
    }
    // ToBitmap assumes four bytes in R, G, B, A order, so any other format would be misread.
    if (texture->format != kGrabFormat) {
        ReleaseConsole->Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                               GR_Surface_FormatName(texture->format), GR_Surface_FormatName(kGrabFormat));
        return nullptr;
    }
    // The sums are made in 64 bits: x = 2147483600 with width 100 gives 2147483700, which would
    // overflow a 32-bit int and could pass as inside.
    const bool inside = x >= 0 && y >= 0 && static_cast<int64_t>(x) + width <= static_cast<int64_t>(texture->width) &&
                        static_cast<int64_t>(y) + height <= static_cast<int64_t>(texture->height);
    uint8_t* pixels = inside ? GR_D3D_ReadPixels(texture, x, y, width, height)
                             : GrabClipped(texture, x, y, width, height);
    if (pixels == nullptr) {
        return nullptr;
    }
    TBitmap* bitmap = ToBitmap(pixels, width, height);
    // Both ways of reading give a block owned by this function, so it is freed even when no bitmap
    // could be made.
    MEMORY_FREE(pixels);
    return bitmap;
}

bool GR_Surface_DrawSimple(int32_t id, float x, float y)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    return record != nullptr && GR_Texture_DrawSimple(record->colourTexture, x, y);
}

// Takes degrees and passes radians on: 90 becomes about 1.5708. GR_Surface_DrawGeneral passes its
// angle through unconverted.
bool GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angleDegrees, uint32_t colour,
                        double alpha)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    return record != nullptr && GR_Texture_Draw(record->colourTexture, 0, 0, x, y, xScale, yScale,
                                                angleDegrees * kDegreesToRadians, colour, alpha);
}

bool GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colourTL, uint32_t colourTR,
                            uint32_t colourBR, uint32_t colourBL, double alpha)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    return record != nullptr && GR_Texture_DrawGeneral(record->colourTexture, left, top, width, height, x, y, xScale,
                                                       yScale, angle, colourTL, colourTR, colourBR, colourBL, alpha);
}

// Reports a missing surface as an error, where the other draws here just return false.
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, double alpha)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    if (record == nullptr) {
        VM_ErrorText("Trying to use non-existing surface.");
        return false;
    }
    return GR_Texture_DrawPart(record->colourTexture, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
}

bool GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, double alpha)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    // Besides refusing empty areas, this keeps the divisions below from dividing by a zero size.
    if (record == nullptr || width <= 0 || height <= 0 || record->width < 1 || record->height < 1) {
        return false;
    }
    // The size becomes a scale: a surface 50 wide drawn 200 wide gets an x scale of 4.
    return GR_Texture_Draw(record->colourTexture, 0, 0, x, y, width / static_cast<float>(record->width),
                           height / static_cast<float>(record->height), 0, colour, alpha);
}

bool GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileHorizontally,
                          bool tileVertically, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                          uint32_t colour, double alpha)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    return record != nullptr && GR_Texture_DrawTiled(record->colourTexture, 0, 0, x, y, xScale, yScale,
                                                     tileHorizontally, tileVertically, areaLeft, areaTop, areaWidth,
                                                     areaHeight, colour, alpha);
}

uint32_t GR_Surface_GetBytesPerPixel(int32_t id)
{
    const D3DTexture* texture = ColourHandleOf(id);
    return texture != nullptr ? TextureFormat_BytesPerPixel(texture->format) : 0;
}

uint32_t GR_Surface_GetDepthBytesPerPixel(int32_t id)
{
    // Depth is handled as one float per pixel, which is also how GR_Surface_WriteDepth reads its
    // input.
    return GR_Surface_HasDepth(id) ? sizeof(float) : 0;
}

// Reads the whole surface into a block that the caller has to free. Gives null when the surface or
// its texture is missing.
void* GR_Surface_ReadPixels(int32_t id)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    D3DTexture* texture = ColourHandle(record);
    return texture != nullptr ? GR_D3D_ReadPixels(texture, 0, 0, record->width, record->height) : nullptr;
}

void* GR_Surface_ReadDepth(int32_t id)
{
    D3DTexture* depth = GR_Texture_GetHandle(GR_Surface_GetDepthTexture(id));
    return depth != nullptr ? GR_D3D_ReadDepth(depth) : nullptr;
}

// No length is passed, so the buffer must hold width x height pixels in the surface's own format;
// GR_Surface_GetBytesPerPixel gives the size of one.
bool GR_Surface_WritePixels(int32_t id, const void* pixels)
{
    const SurfaceRecord* record = GR_Surface_Get(id);
    D3DTexture* texture = ColourHandle(record);
    if (texture == nullptr) {
        return false;
    }
    GR_D3D_WritePixels(static_cast<const uint8_t*>(pixels), texture, 0, 0, record->width, record->height);
    return true;
}

bool GR_Surface_WriteDepth(int32_t id, const void* depth)
{
    D3DTexture* texture = GR_Texture_GetHandle(GR_Surface_GetDepthTexture(id));
    if (texture == nullptr) {
        return false;
    }
    // A depth buffer never drawn with has no device objects yet.
    GR_D3D_EnsureTexture(texture, true, 0);
    return GR_D3D_WriteDepth(static_cast<const float*>(depth), texture);
}

// Deletes nodes and records but does not free their textures; Graphics_ResetForTests resets the
// texture table straight afterwards. Unlike GR_Surface_FreeAll, this also starts the ids again
// from 0.
void GR_Surface_ResetForTest()
{
    for (Bucket& bucket : g_Surfaces.buckets) {
        while (bucket.head != nullptr) {
            SurfaceNode* node = bucket.head;
            bucket.head = node->next;
            delete node->record;
            delete node;
        }
    }
    g_Surfaces = SurfaceState{};
    GR_ApplicationSurface_SetId(kNoApplicationSurface);
}
