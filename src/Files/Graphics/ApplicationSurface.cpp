// ApplicationSurface: the record of the surface the room is drawn into.
#include "Files/Graphics/ApplicationSurface.h"

#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Support/Support_Assert.h"

namespace {

// One record shared by every function here. The setters store values in it and touch no graphics
// resource.
ApplicationSurface g_AppSurface = {};

}  // namespace

ApplicationSurface* GR_ApplicationSurface_Get()
{
    return &g_AppSurface;
}

void GR_ApplicationSurface_SetSize(int32_t width, int32_t height)
{
    g_AppSurface.width = width;
    g_AppSurface.height = height;
}

void GR_ApplicationSurface_SetInUse(bool enabled, bool inUse)
{
    g_AppSurface.enabled = enabled;
    g_AppSurface.inUse = inUse;
}

void GR_ApplicationSurface_SetId(int32_t id)
{
    g_AppSurface.id = id;
}

void GR_ApplicationSurface_Enable(bool enabled)
{
    // Tests the old state before it is overwritten. Switching off twice therefore keeps the size
    // from the first call, even if the recorded size changed in between.
    if (g_AppSurface.enabled) {
        g_AppSurface.rememberedWidth = g_AppSurface.width;
        g_AppSurface.rememberedHeight = g_AppSurface.height;
    }
    g_AppSurface.enabled = enabled;
}

void GR_ApplicationSurface_KeepRememberedSize()
{
    if (!g_AppSurface.enabled) {
        g_AppSurface.width = g_AppSurface.rememberedWidth;
        g_AppSurface.height = g_AppSurface.rememberedHeight;
    }
}

void GR_ApplicationSurface_RequestResize(int32_t width, int32_t height)
{
    SUPPORT_ASSERT(width > 0 && height > 0);
    // The current width and height stay as they are; the new size waits in the pending fields
    // until it is taken.
    g_AppSurface.resizePending = true;
    g_AppSurface.pendingWidth = width;
    g_AppSurface.pendingHeight = height;
}

bool GR_ApplicationSurface_KeepAspect()
{
    // Read from the device settings, not from the record, so GR_ApplicationSurface_Reset does not
    // affect it.
    return GR_D3D_Device().keepAspect != 0;
}

bool GR_ApplicationSurface_TakeRequestedSize(int32_t* width, int32_t* height)
{
    // Without a request the outputs are left untouched, so read them only after true.
    if (!g_AppSurface.resizePending) {
        return false;
    }
    *width = g_AppSurface.pendingWidth;
    *height = g_AppSurface.pendingHeight;
    g_AppSurface.resizePending = false;
    return true;
}

void GR_ApplicationSurface_Reset()
{
    // The empty braces bring back the member defaults, not zeros: sizes -1, drawing enabled, no
    // surface id. A pending resize is dropped.
    g_AppSurface = {};
}
