// The font table: slots that grow by five, their names, and the adds, replaces and deletes of run-time fonts.
#include "Files/Font/Font_Main.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Font/CFontTD.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/UTF8.h"
#include "Platform/Console.h"

namespace {

// Slots added each time a run-time font finds the table full.
constexpr size_t kFontTableGrowth = 5;
// The buffer the "__newfont%d" name is formatted into.
constexpr size_t kNewFontNameSize = 256;

struct FontSlot {
    std::unique_ptr<CFontTD> font;
    std::unique_ptr<std::string> name;
};

// count slots in use (deleted ones included); capacity = slots.size().
struct FontTable {
    int32_t count = 0;
    std::vector<FontSlot> slots;
};

FontTable g_Fonts;
// Outside the table: never destroyed, not even by Font_Free.
CFontTD* g_BuiltinFont = nullptr;

bool InRange(int32_t index)
{
    return index >= 0 && index < g_Fonts.count;
}

// Queued quads may sample a font's texture: they are drawn before the font goes.
void FlushBatch()
{
    if (VertexBuilder_Pending().count > 0) {
        VertexBuilder_Flush();
    }
}

// Builds a font for the next slot; it goes in only when valid. The slot is counted after the
// construction, so a failed or raising one leaves the table as it was.
template <class Make>
int32_t AddFont(Make make)
{
    std::unique_ptr<CFontTD> font = make();
    if (font == nullptr || !font->valid) {
        return -1;
    }
    if (static_cast<size_t>(g_Fonts.count) == g_Fonts.slots.size()) {
        g_Fonts.slots.resize(static_cast<size_t>(g_Fonts.count) + kFontTableGrowth);
    }
    const int32_t index = g_Fonts.count;
    char name[kNewFontNameSize];
    std::snprintf(name, sizeof name, "__newfont%d", index);
    g_Fonts.slots[static_cast<size_t>(index)].name = std::make_unique<std::string>(name);
    g_Fonts.slots[static_cast<size_t>(index)].font = std::move(font);
    g_Fonts.count += 1;
    return index;
}

// As many consecutive characters from firstChar as the sprite has frames, as UTF-8.
std::string ConsecutiveCharacters(int32_t sprite, int32_t firstChar)
{
    std::string text;
    const int32_t frames = Sprite_GetFrameCount(sprite);
    for (int32_t k = 0; k < frames && k < 0x10000; ++k) {
        unsigned char bytes[4];
        const uint8_t length = UTF8_EncodeChar(bytes, static_cast<uint32_t>(firstChar + k));
        text.append(reinterpret_cast<const char*>(bytes), length);
    }
    return text;
}

bool Replace(int32_t index, int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    if (!InRange(index)) {
        return false;
    }
    auto font = std::make_unique<CFontTD>(sprite, characters, proportional, separation);
    if (!font->valid) {
        return false;
    }
    FlushBatch();
    g_Fonts.slots[static_cast<size_t>(index)].font = std::move(font);
    return true;
}

}  // namespace

void Font_Init()
{
    // Fonts go before the rasteriser restarts: their faces belong to it.
    Font_Free();
    Font_StartFreeType();
    TextureGroup_SetDeleteListener(kGroupMemberFont, &Font_Delete);
}

void Font_Free()
{
    for (FontSlot& slot : g_Fonts.slots) {
        if (slot.font != nullptr) {
            slot.font->ReleaseTexture();
        }
    }
    g_Fonts = FontTable{};
}

int32_t Font_AddFreeType(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    return AddFont([&] { return std::make_unique<CFontTD>(fileName, size, bold, italic, first, last); });
}

int32_t Font_AddFreeTypeFromMemory(const char* fileName, const uint8_t* data, size_t size, float fontSize, bool bold,
                                   bool italic, int32_t first, int32_t last)
{
    return AddFont([&] {
        return std::make_unique<CFontTD>(fileName, std::vector<uint8_t>(data, data + size), fontSize, bold, italic,
                                         first, last);
    });
}

int32_t Font_AddSprite(int32_t sprite, int32_t firstChar, bool proportional, int32_t separation)
{
    return Font_AddSpriteExt(sprite, ConsecutiveCharacters(sprite, firstChar).c_str(), proportional, separation);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    return AddFont([&] { return std::make_unique<CFontTD>(sprite, characters, proportional, separation); });
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t firstChar, bool proportional, int32_t separation)
{
    return Replace(index, sprite, ConsecutiveCharacters(sprite, firstChar).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation)
{
    return Replace(index, sprite, characters, proportional, separation);
}

bool Font_Delete(int32_t index)
{
    if (Font_Get(index) == nullptr) {
        return false;
    }
    FlushBatch();
    FontSlot& slot = g_Fonts.slots[static_cast<size_t>(index)];
    slot.font.reset();
    slot.name.reset();
    return true;
}

CFontTD* Font_GetBuiltin()
{
    if (g_BuiltinFont == nullptr) {
        g_BuiltinFont = CFontTD::NewBuiltin().release();
    }
    return g_BuiltinFont;
}

CFontTD* Font_Get(int32_t index)
{
    return InRange(index) ? g_Fonts.slots[static_cast<size_t>(index)].font.get() : nullptr;
}

bool Font_Exists(int32_t index)
{
    return Font_Get(index) != nullptr;
}

const char* Font_GetName(int32_t index)
{
    if (Font_Get(index) == nullptr || g_Fonts.slots[static_cast<size_t>(index)].name == nullptr) {
        return "<undefined>";
    }
    return g_Fonts.slots[static_cast<size_t>(index)].name->c_str();
}

int32_t Font_GetCount()
{
    return g_Fonts.count;
}

int32_t Font_CountLoaded()
{
    int32_t loaded = 0;
    for (int32_t i = 0; i < g_Fonts.count; ++i) {
        loaded += Font_Exists(i) ? 1 : 0;
    }
    return loaded;
}

int32_t Font_Find(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    for (int32_t k = 0; k < g_Fonts.count; ++k) {
        const FontSlot& slot = g_Fonts.slots[static_cast<size_t>(k)];
        if (slot.font != nullptr && slot.name != nullptr && std::strcmp(slot.name->c_str(), name) == 0) {
            return k;
        }
    }
    return -1;
}

void Font_ListIndices(std::vector<int32_t>& indices)
{
    for (int32_t k = 0; k < g_Fonts.count; ++k) {
        if (g_Fonts.slots[static_cast<size_t>(k)].font != nullptr) {
            indices.push_back(k);
        }
    }
}

void Font_ResetTable(uint32_t slots)
{
    Font_Free();
    g_Fonts.slots.resize(slots);
    g_Fonts.count = static_cast<int32_t>(slots);
}

void Font_SetSlot(uint32_t index, CFontTD* font, const char* name)
{
    SUPPORT_ASSERT(index < g_Fonts.slots.size());
    FontSlot& slot = g_Fonts.slots[index];
    slot.font.reset(font);
    slot.name = name != nullptr ? std::make_unique<std::string>(name) : nullptr;
}
