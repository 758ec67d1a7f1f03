// The built-in font: its description's metrics, and a sheet whose glyph rows cover exactly the drawn texels.
#include "Graphics/GraphicsTestSupport.h"

#include "Files/Font/CFontTD.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/DirectX11/TexturesM.h"

namespace {

using BuiltinFontTest = DeviceTest;

TEST_F(BuiltinFontTest, DescribesAMonospacedBoldFontOfNinetySixGlyphs)
{
    const std::unique_ptr<CFontTD> font = CFontTD::NewBuiltin();
    ASSERT_NE(font->texture, nullptr);
    EXPECT_STREQ(font->GetName(), "Roboto Mono");
    EXPECT_FLOAT_EQ(font->GetSize(), 11.0f);
    EXPECT_TRUE(font->GetBold());
    EXPECT_FALSE(font->GetItalic());
    EXPECT_EQ(font->GetFirst(), 32u);
    EXPECT_EQ(font->GetLast(), 127u);
    EXPECT_EQ(font->charset, 1);
    EXPECT_EQ(font->antialias, 2);
    EXPECT_EQ(font->lineHeight, 21);
    // Both ends of the range count: 127 - 32 + 1 = 96.
    ASSERT_EQ(font->glyphs.size(), 96u);
    for (uint32_t ch = 32; ch < 128; ++ch) {
        const FontGlyph* glyph = font->GetGlyph(ch, false);
        ASSERT_NE(glyph, nullptr) << ch;
        EXPECT_EQ(glyph->ch, ch);
        EXPECT_EQ(glyph->shift, 9) << ch;
        EXPECT_LE(glyph->h, 21) << ch;
        EXPECT_EQ(glyph->yoffset, 0) << ch;
        EXPECT_EQ(glyph->kerningCount, 0) << ch;
    }
    // With no kerning on any glyph, a pair advances by the plain shift of 9.
    EXPECT_EQ(font->GetAdvance('A', 'V'), 9);
    EXPECT_EQ(font->texture->width, 256);
    EXPECT_EQ(font->texture->height, 128);
    // The test releases the texture itself, while the font that names it is still alive.
    GR_Texture_Free(font->texture->texture);
}

TEST_F(BuiltinFontTest, GlyphRowsCoverTheirInkWithATransparentBorder)
{
    const std::unique_ptr<CFontTD> font = CFontTD::NewBuiltin();
    ASSERT_NE(font->texture, nullptr);
    D3DTexture* device = GR_Texture_GetHandle(font->texture->texture);
    ASSERT_NE(device, nullptr);
    // The device texture has to exist before its texels can be read back, so it is made here and
    // checked on the next line.
    GR_D3D_EnsureTexture(device, false, 0);
    ASSERT_NE(device->device, nullptr);
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint32_t> texels = GraphicsTest_ReadTexture(device->device->texture, 0, &width, &height);
    ASSERT_EQ(width, 256u);
    ASSERT_EQ(height, 128u);
    // Alpha is the top byte of a texel. Coordinates are not checked, so each glyph box must keep
    // at least one texel away from the sheet's edges for the border lookups below.
    const auto alpha = [&](int32_t x, int32_t y) { return texels[static_cast<size_t>(y) * width + x] >> 24; };

    // Every glyph's ink lies inside its row's box, and the texels just around the box are clear, so a
    // quad with a one-texel border never samples a neighbour.
    std::vector<bool> covered(texels.size(), false);
    for (const FontGlyph* glyph : font->glyphs) {
        bool inked = false;
        // Both loops run from one texel before the box to one past it. A box 9 wide is scanned
        // over 11 columns, of which the outer two must be clear.
        for (int32_t y = glyph->y - 1; y <= glyph->y + glyph->h; ++y) {
            for (int32_t x = glyph->x - 1; x <= glyph->x + glyph->w; ++x) {
                const bool inside = x >= glyph->x && x < glyph->x + glyph->w && y >= glyph->y && y < glyph->y + glyph->h;
                if (inside) {
                    covered[static_cast<size_t>(y) * width + x] = true;
                    inked = inked || alpha(x, y) != 0;
                } else {
                    EXPECT_EQ(alpha(x, y), 0u) << "around " << glyph->ch;
                }
            }
        }
        // Space and 127 must have no ink at all, and every other glyph must have some.
        const bool blank = glyph->ch == ' ' || glyph->ch == 127;
        EXPECT_EQ(inked, !blank) << glyph->ch;
    }
    for (size_t k = 0; k < texels.size(); ++k) {
        if (!covered[k]) {
            // Texels outside all boxes must be white with zero alpha, not merely clear. ASSERT
            // stops at the first stray one, where EXPECT could report up to 256 x 128 failures.
            ASSERT_EQ(texels[k], 0x00FFFFFFu) << "stray ink at " << k % width << "," << k / width;
        }
    }
    GR_Texture_Free(font->texture->texture);
}

}  // namespace
