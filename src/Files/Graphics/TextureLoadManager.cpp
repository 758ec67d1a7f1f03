// The texture load manager's settings; the loads themselves are waiting for the load manager.
#include "Files/Graphics/TextureLoadManager.h"

namespace {

TextureLoadSettings g_LoadSettings;

}  // namespace

TextureLoadSettings& TextureLoadManager_Settings()
{
    return g_LoadSettings;
}

void TextureLoadManager_ResetForTest()
{
    g_LoadSettings = TextureLoadSettings{};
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

void TextureLoadManager_RequestTexture(int32_t, bool) {}

void TextureLoadManager_RequestGroup(int32_t, bool) {}
