// Engine texture records of texture pages; device textures are made by the renderer when it loads pages.
#include "Files/Graphics/TexturePage.h"

#include "Files/Runner/TextureChunks.h"

#include <vector>

namespace {

// Texture ids are indices into this vector. Records are only appended or all cleared together, so
// an id keeps naming the same record until GR_Texture_FreeAll.
std::vector<CTexture> s_textures;

}  // namespace

int32_t GR_Texture_CreatePage(const uint8_t* data, uint32_t length, int32_t, bool scaled)
{
    CTexture texture{};
    texture.data = data;
    // A null image forces the length to 0, so the length never describes bytes that are absent.
    texture.dataLength = data != nullptr ? length : 0;
    texture.scaled = scaled;
    // The 1 x 1 size and texel size of 1 hold until GR_Texture_SetPageInfo supplies the page's
    // real dimensions.
    texture.width = texture.height = texture.untrimmedWidth = texture.untrimmedHeight = 1;
    texture.texelWidth = texture.texelHeight = 1.0f;
    s_textures.push_back(texture);
    return static_cast<int32_t>(s_textures.size() - 1);
}

void GR_Texture_SetPageInfo(int32_t id, uint32_t pageIndex, uint32_t groupIndex, uint32_t mipLevels, uint32_t width,
                            uint32_t height)
{
    CTexture* texture = GR_Texture_Get(id);
    if (texture == nullptr) {
        return;
    }
    texture->pageIndex = pageIndex;
    texture->groupIndex = groupIndex;
    texture->mipLevels = mipLevels;
    // Sizes are taken from the page info only while no device texture exists: a width of 2048
    // gives a texel width of 1/2048. Afterwards the recorded sizes stay and only the mip flag can
    // be added.
    if (!texture->hasDeviceTexture) {
        texture->width = texture->untrimmedWidth = static_cast<uint16_t>(width);
        texture->height = texture->untrimmedHeight = static_cast<uint16_t>(height);
        // A size of 0 divides nothing: the texel size stays 1.
        texture->texelWidth = width != 0 ? 1.0f / static_cast<float>(width) : 1.0f;
        texture->texelHeight = height != 0 ? 1.0f / static_cast<float>(height) : 1.0f;
    } else if (mipLevels != 0) {
        texture->deviceFlags |= GR_TEXTURE_HAS_MIPS;
    }
}

CTexture* GR_Texture_Get(int32_t id)
{
    // The pointer leads into the vector's storage, so a later GR_Texture_CreatePage may invalidate
    // it; keep the id instead.
    return id >= 0 && static_cast<size_t>(id) < s_textures.size() ? &s_textures[static_cast<size_t>(id)] : nullptr;
}

int32_t GR_Texture_Count()
{
    return static_cast<int32_t>(s_textures.size());
}

void GR_Texture_FreeAll()
{
    s_textures.clear();
}
