// The texture load manager's settings and the named calls the texture table makes of it; texture groups and
// the requests themselves (file reads, background decodes) come with the load manager.
#pragma once

#include <cstdint>

struct TextureLoadSettings {
    bool autoload = true;  // textures load on first use
    bool async = true;     // loads run in the background
    bool debug = false;
    int32_t defaultSprite = -1;  // sprite whose texture stands in for textures still loading
};

TextureLoadSettings& TextureLoadManager_Settings();
void TextureLoadManager_ResetForTest();

// Texture groups of the data file (TGIN). Until the group table exists no group is dynamic or loaded.
bool TextureGroup_IsDynamic(int32_t group);
bool TextureGroup_IsLoaded(int32_t group);
void TextureGroup_ClearLoaded(int32_t group);
void TextureGroup_RefreshState(int32_t group);

// Starts loading a texture page whose data is not in the data file (unless a prefetching request for
// it is pending). Until the load manager exists nothing is loaded: the page stays a placeholder.
void TextureLoadManager_RequestTexture(int32_t texture, bool synchronous);
// The same for a whole dynamic texture group.
void TextureLoadManager_RequestGroup(int32_t group, bool synchronous);
// Texture loads asked for since the last reset (statistics).
int32_t TextureLoadManager_TextureRequestCount();
