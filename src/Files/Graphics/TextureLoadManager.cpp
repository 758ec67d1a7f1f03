// The texture load manager's settings; the loads themselves are waiting for the load manager.
#include "Files/Graphics/TextureLoadManager.h"

namespace {

TextureLoadSettings g_LoadSettings;
int32_t g_TextureRequests = 0;

}  // namespace

TextureLoadSettings& TextureLoadManager_Settings()
{
    return g_LoadSettings;
}

void TextureLoadManager_ResetForTest()
{
    g_LoadSettings = TextureLoadSettings{};
    g_TextureRequests = 0;
}

bool TextureGroup_IsDynamic(int32_t)
{
    return false;
}

bool TextureGroup_IsLoaded(int32_t)
{
    return false;
}

void TextureGroup_ClearLoaded(int32_t) {}

void TextureGroup_RefreshState(int32_t) {}

void TextureLoadManager_RequestTexture(int32_t, bool)
{
    ++g_TextureRequests;
}

int32_t TextureLoadManager_TextureRequestCount()
{
    return g_TextureRequests;
}

void TextureLoadManager_RequestGroup(int32_t, bool) {}
