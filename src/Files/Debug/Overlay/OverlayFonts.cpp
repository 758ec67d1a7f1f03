// OverlayFonts: merging requested fonts into the atlas with its rebuild and the way back, and the atlas's runner texture.
#include "Files/Debug/Overlay/OverlayFonts.h"

#include "Files/Debug/DebugViews.h"
#include "Files/Debug/Overlay/ImGuiAdapter.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"
#include "Platform/Console.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Merges queued font files into Dear ImGui's atlas and keeps one runner texture made from the
// atlas's pixels. Each request is checked, copied and added; then the whole atlas is rebuilt, or
// put back as it was when the build fails. The texture's id here and the atlas's texture handle
// are set and cleared together, with -1 meaning none. Requests must be processed outside a library
// frame, because the atlas is locked while one is open.
int32_t g_FontTexture = -1;

// The atlas stores the returned pointer without copying the ranges, so each case has to give an
// array that lives as long as the font.
const ImWchar* GlyphRanges(ImFontAtlas& atlas, int32_t range)
{
    switch (range) {
    case 0:
        return ImGuiAdapter_GlyphRangesGreek();
    case 1:
        return atlas.GetGlyphRangesKorean();
    case 2:
        return atlas.GetGlyphRangesJapanese();
    case 3:
        return atlas.GetGlyphRangesChineseFull();
    case 4:
        return atlas.GetGlyphRangesChineseSimplifiedCommon();
    case DEBUG_FONT_RANGE_CYRILLIC:
        return atlas.GetGlyphRangesCyrillic();
    case 6:
        return atlas.GetGlyphRangesThai();
    case 7:
        return atlas.GetGlyphRangesVietnamese();
    default:
        return atlas.GetGlyphRangesDefault();
    }
}

// Most significant byte first, as font files store numbers: the bytes 00 0C give 12. The caller
// must have checked that the bytes exist, and count may be at most 4 for the result to fit.
uint32_t ReadBig(const std::vector<uint8_t>& bytes, size_t at, size_t count)
{
    uint32_t value = 0;
    for (size_t k = 0; k < count; ++k) {
        value = value << 8 | bytes[at + k];
    }
    return value;
}

// The font reader trusts its input: a file must at least be one TrueType or OpenType font whose table
// directory, and every table it lists, lie inside the file, with the tables the reader needs.
bool LooksLikeAFont(const std::vector<uint8_t>& bytes)
{
    constexpr size_t kHeaderBytes = 12;
    constexpr size_t kRecordBytes = 16;
    constexpr uint32_t kTrueType = 0x00010000;
    constexpr uint32_t kAppleTrueType = 0x74727565;  // "true"
    constexpr uint32_t kOpenType = 0x4F54544F;       // "OTTO"
    if (bytes.size() < kHeaderBytes) {
        return false;
    }
    const uint32_t version = ReadBig(bytes, 0, 4);
    if (version != kTrueType && version != kAppleTrueType && version != kOpenType) {
        return false;
    }
    const size_t tables = ReadBig(bytes, 4, 2);
    // Checked before any record is read: 10 tables need 12 + 160 = 172 bytes.
    if (kHeaderBytes + tables * kRecordBytes > bytes.size()) {
        return false;
    }
    const char* needed[] = {"cmap", "head", "hhea", "hmtx"};
    int found = 0;
    bool outlines = false;
    for (size_t t = 0; t < tables; ++t) {
        // A record holds its tag at byte 0, its offset at 8 and its length at 12.
        const size_t record = kHeaderBytes + t * kRecordBytes;
        const uint64_t offset = ReadBig(bytes, record + 8, 4);
        const uint64_t length = ReadBig(bytes, record + 12, 4);
        // The sum is taken in 64 bits, since in 32 bits an offset of 0xFFFFFFF0 with a length of
        // 0x20 would wrap to 0x10 and pass.
        if (offset + length > bytes.size()) {
            return false;
        }
        // Tags are four bytes without a terminating zero, hence memcmp; "CFF " needs its trailing
        // space.
        const char* tag = reinterpret_cast<const char*>(bytes.data() + record);
        for (const char* name : needed) {
            found += std::memcmp(tag, name, 4) == 0 ? 1 : 0;
        }
        // Either kind of outline will do: glyf for TrueType, CFF for OpenType.
        outlines = outlines || std::memcmp(tag, "glyf", 4) == 0 || std::memcmp(tag, "CFF ", 4) == 0;
    }
    return found == 4 && outlines;
}

// Adds one request to the atlas; false when it is refused.
bool Merge(ImFontAtlas& atlas, const DebugFontGlyphs& request)
{
    if (request.size <= 0 || !LooksLikeAFont(request.bytes)) {
        DebugConsole->Output("Debug overlay: font glyphs refused (pixel size %d, %d bytes)\n", request.size,
                             static_cast<int>(request.bytes.size()));
        return false;
    }
    // The atlas frees what it owns with the library's allocator.
    void* data = IM_ALLOC(request.bytes.size());
    // A copy is needed because the request's bytes go away with the request, while the atlas reads
    // the data again at later builds.
    std::memcpy(data, request.bytes.data(), request.bytes.size());
    ImFontConfig config;
    // Merging adds the glyphs to the font added before this one, so the atlas must already hold a
    // font.
    config.MergeMode = true;
    config.FontDataOwnedByAtlas = true;
    atlas.AddFontFromMemoryTTF(data, static_cast<int>(request.bytes.size()), static_cast<float>(request.size), &config,
                               GlyphRanges(atlas, request.range));
    return true;
}

// Takes the font configurations from index first on out of the atlas again, freeing their data.
void TakeBack(ImFontAtlas& atlas, int first)
{
    // The data is freed by hand before the list shrinks, because the library's vector runs no
    // destructors. Merged entries have no font object of their own, so nothing else needs
    // removing.
    for (int k = first; k < atlas.ConfigData.Size; ++k) {
        if (atlas.ConfigData[k].FontDataOwnedByAtlas) {
            IM_FREE(atlas.ConfigData[k].FontData);
        }
    }
    atlas.ConfigData.resize(first);
}

}  // namespace

void DebugView_ProcessFontRequests()
{
    std::vector<DebugFontGlyphs> requests = DebugView_TakeFontGlyphs();
    if (requests.empty()) {
        return;
    }
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (atlas.ConfigData.empty()) {
        atlas.AddFontDefault();
    }
    // Taken after the default font is added, so that a failed build never takes that font back.
    const int before = atlas.ConfigData.Size;
    bool merged = false;
    // The library keeps the first glyph it gets for a character, so the newer of two requests in
    // this batch decides, though fonts merged earlier come before both.
    for (auto request = requests.rbegin(); request != requests.rend(); ++request) {
        // Merge stands on the left so that it runs for every request; the other way round, the
        // first success would skip the rest.
        merged = Merge(atlas, *request) || merged;
    }
    if (!merged) {
        return;
    }
    if (!atlas.Build()) {
        DebugConsole->Output("Debug overlay: the requested font glyphs could not be read\n");
        // The whole batch goes, including fonts that might have loaded alone, and the second build
        // restores the earlier glyphs.
        TakeBack(atlas, before);
        atlas.Build();
    }
    // Without an earlier texture nothing is made here; whoever creates the first one gets the new
    // glyphs anyway.
    if (g_FontTexture >= 0) {
        DebugView_DestroyFontTexture();
        DebugView_CreateFontTexture();
    }
}

bool DebugView_CreateFontTexture()
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Builds the atlas first if that has not happened yet. The pixels stay the atlas's property
    // and are not freed here.
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    // Four bytes per pixel: a 512 by 64 atlas gives 131072 bytes.
    const int32_t texture = GR_Texture_Create(width, height, pixels, static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4,
                                              kFormatRGBA8, 0);
    D3DTexture* device = texture >= 0 ? GR_Texture_GetHandle(texture) : nullptr;
    if (device == nullptr) {
        if (texture >= 0) {
            // The id is given back, so a failure leaves neither a stray texture nor a changed
            // g_FontTexture.
            GR_Texture_Free(texture);
        }
        return false;
    }
    g_FontTexture = texture;
    atlas.SetTexID(static_cast<ImTextureID>(device));
    return true;
}

void DebugView_DestroyFontTexture()
{
    if (g_FontTexture >= 0) {
        GR_Texture_Free(g_FontTexture);
    }
    DebugView_ForgetFontTexture();
}

int32_t DebugView_FontTexture()
{
    return g_FontTexture;
}

void DebugView_ForgetFontTexture()
{
    g_FontTexture = -1;
    // Fetching the io needs a current context, and this may be called when there is none.
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::GetIO().Fonts->SetTexID(nullptr);
    }
}
