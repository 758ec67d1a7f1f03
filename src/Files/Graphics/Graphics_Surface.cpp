// Surfaces: until the surface table is built there is nothing to free and no surface to read or write.
#include "Files/Graphics/Graphics_Surface.h"

void GR_Surface_FreeAll() {}

bool GR_Surface_Exists(int /*surface*/)
{
    return false;
}

int GR_Surface_GetWidth(int /*surface*/)
{
    return 0;
}

int GR_Surface_GetHeight(int /*surface*/)
{
    return 0;
}

bool GR_Surface_HasDepth(int /*surface*/)
{
    return false;
}

uint32_t GR_Surface_GetBytesPerPixel(int /*surface*/)
{
    return 0;
}

uint32_t GR_Surface_GetDepthBytesPerPixel(int /*surface*/)
{
    return 0;
}

void* GR_Surface_ReadPixels(int /*surface*/)
{
    return nullptr;
}

void* GR_Surface_ReadDepth(int /*surface*/)
{
    return nullptr;
}

bool GR_Surface_WritePixels(int /*surface*/, const void* /*pixels*/)
{
    return false;
}

bool GR_Surface_WriteDepth(int /*surface*/, const void* /*depth*/)
{
    return false;
}
