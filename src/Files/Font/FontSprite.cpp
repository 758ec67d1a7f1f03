// CFontTD: sprite fonts, one sprite frame per character.
#include "Files/Font/CFontTD.h"

#include <algorithm>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Support/UTF8.h"

namespace {

// The advance of an appended space when the font has no other glyph to borrow a width from.
constexpr int16_t kNoWidestShift = -999;

// Bounds in frame pixels with `right` exclusive, so `right - left` is the drawn width.
struct Extent {
    float left;
    float right;
};

// The horizontal extent of frame `frame` of the sprite.
Extent FrameExtent(const CSprite& sprite, int32_t frame, bool proportional)
{
    const bool imageFrame = sprite.kind != SPRITE_KIND_SWF && sprite.kind != SPRITE_KIND_SVG;
    // The frame check matters for the appended space: with 10 characters on 10 frames it asks for
    // frame 10, past the end of `tpes`, and so takes the full sprite width.
    if (proportional && frame < sprite.frameCount && imageFrame && sprite.tpes != nullptr &&
        sprite.tpes[frame] != nullptr) {
        const TPageEntry* entry = sprite.tpes[frame];
        return {static_cast<float>(entry->xOffset), static_cast<float>(entry->xOffset + entry->cropWidth)};
    }
    // Vector frames have no frame box here yet: they take the sprite's whole width.
    return {0.0f, static_cast<float>(sprite.width)};
}

}  // namespace

CFontTD::CFontTD(int32_t sprite, const char* characters, bool proportional, int32_t separation)
    : sdfSpread(Font_GetGlobalSDFSpread())
{
    Clear();
    BuildFromSprite(sprite, characters, proportional, separation);
}

void CFontTD::BuildFromSprite(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    const CSprite* record = Sprite_Get(sprite);
    // Frame 0 alone must have an entry here, which is why FrameExtent tests later ones again.
    // AddFont and Replace read `valid` and drop the font when it is false.
    if (record == nullptr || record->frameCount < 1 || record->tpes == nullptr || record->tpes[0] == nullptr) {
        valid = false;
        return;
    }
    SetName(record->name);
    spriteIndex = sprite;

    std::vector<uint16_t> chars;
    bool hasSpace = false;
    for (const char* cursor = characters != nullptr ? characters : ""; *cursor != '\0';) {
        const auto ch = static_cast<uint16_t>(UTF8_GetChar(&cursor));
        hasSpace = hasSpace || ch == ' ';
        chars.push_back(ch);
    }
    // Characters and frames pair up by position: 5 characters on 3 frames keep the first 3.
    const size_t count = std::min(chars.size(), static_cast<size_t>(record->frameCount));
    chars.resize(count);
    if (!hasSpace) {
        chars.push_back(' ');
    }

    std::vector<FontGlyph*> records;
    int16_t widest = kNoWidestShift;
    bool widestSet = false;
    for (size_t i = 0; i < chars.size(); ++i) {
        FontGlyph* glyph = NewGlyph(0);
        const Extent extent = FrameExtent(*record, static_cast<int32_t>(i), proportional);
        glyph->ch = chars[i];
        // For a sprite font `w` holds the frame number, not a width.
        glyph->w = static_cast<int16_t>(i);
        glyph->h = static_cast<int16_t>(record->height);
        // With xOffset 3, cropWidth 10 and separation 2, the shift is 12 and the offset -3.
        glyph->shift = static_cast<int16_t>(static_cast<int32_t>((extent.right - extent.left) + separation));
        glyph->offset = static_cast<int16_t>(static_cast<int32_t>(-extent.left));
        if (glyph->ch != ' ' && (!widestSet || glyph->shift > widest)) {
            widest = glyph->shift;
            widestSet = true;
        }
        records.push_back(glyph);
    }
    if (!hasSpace) {
        // The appended space is the last record; its width must be set before the records are
        // moved away.
        records.back()->shift = widest;
    }
    SetGlyphs(std::move(records));
    lineHeight = TallestGlyph();
    // `last` follows from the glyph count, even when the characters are not consecutive: first 65
    // with 4 glyphs gives 69.
    first = glyphs.front()->ch;
    last = first + static_cast<uint32_t>(glyphs.size());
}
