// CFontTD: the built-in font, drawn whenever no valid font is selected.
#include "Files/Font/CFontTD.h"

#include "Files/Font/BuiltinFontSheet.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Platform/Console.h"

namespace {

// The built-in font's description: 11-point bold, characters 32 to 127, charset 1, antialiasing 2.
constexpr const char* kBuiltinFontName = "Roboto Mono";
constexpr float kBuiltinFontSize = 11.0f;
constexpr uint32_t kBuiltinFirst = 32;
constexpr uint32_t kBuiltinLast = 127;
constexpr int32_t kBuiltinCharset = 1;
constexpr int32_t kBuiltinAntialias = 2;

}  // namespace

std::unique_ptr<CFontTD> CFontTD::NewBuiltin()
{
    auto font = std::make_unique<CFontTD>();
    font->BuildBuiltin();
    return font;
}

// A failed texture is only logged: the glyphs and metrics are still built, so text can be
// measured, but the line drawers find no texture record and draw nothing.
void CFontTD::BuildBuiltin()
{
    Clear();
    const int32_t id = GR_Texture_CreateFromImage(kBuiltinFontSheetPng, kBuiltinFontSheetPngSize);
    CTexture* record = id >= 0 ? GR_Texture_Find(id) : nullptr;
    if (record == nullptr) {
        ErrorConsole->Output("The built-in font's texture could not be made\n");
    } else {
        m_ownedPage = std::make_unique<TPageEntry>();
        // Page entry fields are 16-bit, which the 256 x 128 sheet fits. The entry covers the whole
        // image from 0, 0, so glyph positions in the sheet need no shift.
        const auto width = static_cast<int16_t>(record->width);
        const auto height = static_cast<int16_t>(record->height);
        *m_ownedPage = TPageEntry{0, 0, width, height, 0, 0, width, height, width, height, static_cast<int16_t>(id)};
        // A plain pointer into m_ownedPage, which therefore has to stay alive as long as the font
        // uses it.
        texture = m_ownedPage.get();
    }
    size = kBuiltinFontSize;
    bold = true;
    italic = false;
    first = kBuiltinFirst;
    last = kBuiltinLast;
    charset = kBuiltinCharset;
    antialias = kBuiltinAntialias;
    std::vector<FontGlyph*> records;
    for (const BuiltinGlyphRow& row : kBuiltinFontRows) {
        // The pair count decides how much is allocated, so it is passed before the fields are
        // filled in. Rows carry no vertical offset, and each glyph gets 0 for it.
        FontGlyph* glyph = NewGlyph(row.kerningCount);
        *glyph = FontGlyph{row.ch, row.x, row.y, row.w, row.h, row.shift, row.offset, 0, row.kerningCount};
        records.push_back(glyph);
    }
    SetGlyphs(std::move(records));
    SetName(kBuiltinFontName);
    // Measured from the installed glyphs, hence after SetGlyphs.
    lineHeight = TallestGlyph();
}
