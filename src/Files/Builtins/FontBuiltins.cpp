// The font built-ins: the font argument rules, page coordinates, glyph caching, the info struct and the distance-field switches.
#include "Files/Builtins/FontBuiltins.h"
#include "Files/Font/FontArgument.h"

#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/TPageEntry.h"
#include "Files/Support/UTF8.h"
#include "Platform/Console.h"

namespace {

// Type tags of font and sprite references.
constexpr uint32_t kSpriteRefTag = 0x1000001;
// The distance-field spreads the rasteriser accepts.
constexpr int32_t kMinSpread = 2;
// Both limits are themselves allowed: 2 and 32 pass the check in F_FontSdfSpread, 1 and 33 do not.
constexpr int32_t kMaxSpread = 32;
// A UTF-8 character with its terminator.
constexpr size_t kUtf8CharSize = 8;
// Kerning arrays hold two numbers per pair: the other character, then the amount.
constexpr int32_t kKerningValues = 2;
// Shared by the texture, UV and glyph caching built-ins, so a change of wording shows in all
// three.
constexpr char kNoTextureFont[] = "trying to get texture from non-existing font";

// The font of argument 0, or null after the message (a font index in range whose slot is empty).
CFontTD* ExistingFont(RValue* args, const char* missing)
{
    // Callers must test for null and return: VM_Error may come back, and the slot has nothing to
    // read.
    const int32_t index = Font_ReadArgument(args, 0);
    if (!Font_Exists(index)) {
        VM_Error("%s", missing);
        return nullptr;
    }
    return Font_Get(index);
}

// The page entry's corner, or (0, 0) without one.
void EntryCorner(const CFontTD& font, double* x, double* y)
{
    *x = font.texture != nullptr ? font.texture->x : 0;
    *y = font.texture != nullptr ? font.texture->y : 0;
}

// Writes the pairs as one flat array. Three pairs give six elements, with pair 1 at positions 2
// and 3: the other character first, then the amount.
void AddKerning(KVObjectBase* record, const FontGlyph& glyph)
{
    const int32_t count = glyph.kerningCount * kKerningValues;
    RValue pairs = RValue_MakeUndefined();
    RefArray* array = Script_ReturnNewArray(pairs, count);
    // Without an array the filling is skipped and whatever pairs then holds is still added, so the
    // record has a kerning member either way.
    if (array != nullptr) {
        for (int32_t k = 0; k < glyph.kerningCount; ++k) {
            array->elements[k * kKerningValues] = RValue_MakeReal(glyph.Pairs()[k].previous);
            array->elements[k * kKerningValues + 1] = RValue_MakeReal(glyph.Pairs()[k].amount);
        }
        // The length is set once the elements are filled in, to the count of numbers and not of
        // pairs.
        array->length = count;
    }
    record->AddValue("kerning", &pairs);
    RValue_Free(&pairs);
}

// One glyph's struct: a sprite font's holds only its character (its fourth field).
void AddGlyph(KVObjectBase* glyphs, const CFontTD& font, const FontGlyph& glyph)
{
    // Zero-filled, so the text is terminated after the encoded character: UTF-8 needs at most four
    // of the eight bytes.
    char name[kUtf8CharSize] = {};
    UTF8_EncodeChar(reinterpret_cast<unsigned char*>(name), glyph.ch);
    RValue holder = RValue_MakeUndefined();
    KVObjectBase* record = Script_ReturnNewStruct(holder);
    // An index of 0 or more marks a sprite font; it gets none of the position, size or kerning
    // members below.
    if (font.spriteIndex >= 0) {
        record->AddInt("char", glyph.w);
    } else {
        double x = 0;
        double y = 0;
        EntryCorner(font, &x, &y);
        record->AddInt("char", glyph.ch);
        // Glyph positions are relative to the font's page entry, so the entry's corner is added: a
        // glyph at x 10 in an entry at x 100 is reported at 110. Without an entry the corner is 0.
        record->AddReal("x", glyph.x + x);
        record->AddReal("y", glyph.y + y);
        record->AddInt("w", glyph.w);
        record->AddInt("h", glyph.h);
        record->AddInt("shift", glyph.shift);
        record->AddInt("offset", glyph.offset);
        record->AddInt("yoffset", glyph.yoffset);
        // A glyph without pairs gets no kerning member at all, so scripts must test for it before
        // reading.
        if (glyph.kerningCount > 0) {
            AddKerning(record, glyph);
        }
    }
    // The key is the character itself as UTF-8 text, taken from ch for sprite fonts too, although
    // their char member comes from another field.
    glyphs->AddValue(name, &holder);
    RValue_Free(&holder);
}

// Builds the glyphs struct in a local holder, hands it to info and then frees the holder; the
// pointer glyphs must not be used after that.
void AddGlyphs(KVObjectBase* info, const CFontTD& font)
{
    RValue holder = RValue_MakeUndefined();
    KVObjectBase* glyphs = Script_ReturnNewStruct(holder);
    for (const FontGlyph* glyph : font.glyphs) {
        AddGlyph(glyphs, font, *glyph);
    }
    info->AddValue("glyphs", &holder);
    RValue_Free(&holder);
}

}  // namespace

BUILTIN_FUNCTION(F_FontGetTexture)
{
    if (CFontTD* font = ExistingFont(args, kNoTextureFont)) {
        // A pointer value with the runner's cookie, which every texture argument accepts.
        result = GR_TPE_ToValue(font->texture);
    }
}

BUILTIN_FUNCTION(F_FontGetUvs)
{
    CFontTD* font = ExistingFont(args, kNoTextureFont);
    if (font == nullptr) {
        return;
    }
    // The whole page is the answer when the font has no page entry, or its page is missing or has
    // no size.
    double uvs[4] = {0.0, 0.0, 1.0, 1.0};
    const TPageEntry* entry = font->texture;
    const CTexture* page = entry != nullptr ? GR_Texture_Get(entry->texture, false, false, false, false) : nullptr;
    // The size test also guards the divisions below against zero.
    if (page != nullptr && page->width > 0 && page->height > 0) {
        // Worked in texels of the page: an entry at (256, 128) sized 128 by 64 on a page of 1024
        // by 512 gives 0.25, 0.25, 0.375, 0.375, that is left, top, right, bottom.
        const float du = 1.0f / static_cast<float>(page->width);
        const float dv = 1.0f / static_cast<float>(page->height);
        uvs[0] = static_cast<float>(entry->x) * du;
        uvs[1] = static_cast<float>(entry->y) * dv;
        uvs[2] = static_cast<float>(entry->x + entry->width) * du;
        uvs[3] = static_cast<float>(entry->y + entry->height) * dv;
    }
    Script_ReturnRealArray(result, uvs, 4);
}

BUILTIN_FUNCTION(F_FontCacheGlyph)
{
    CFontTD* font = ExistingFont(args, kNoTextureFont);
    if (font == nullptr) {
        return;
    }
    // Only the character itself counts: the stand-in glyph of missing characters is not its place.
    const auto ch = static_cast<uint32_t>(KVGetInt32(args, 1));
    const FontGlyph* glyph = font->GetGlyph(ch, true);
    // The result is left untouched in this case, so a script gets no struct when the character has
    // no glyph of its own.
    if (glyph == nullptr || glyph->ch != ch) {
        return;
    }
    double x = 0;
    double y = 0;
    EntryCorner(*font, &x, &y);
    // The struct is made only after the glyph is confirmed, so it is not returned half filled.
    KVObjectBase* place = Script_ReturnNewStruct(result);
    place->AddReal("x", glyph->x + x);
    place->AddReal("y", glyph->y + y);
}

BUILTIN_FUNCTION(F_FontGetInfo)
{
    // An empty slot ends the call without a message, unlike the built-ins that go through
    // ExistingFont.
    CFontTD* font = Font_Get(Font_ReadArgument(args, 0));
    if (font == nullptr) {
        return;
    }
    KVObjectBase* info = Script_ReturnNewStruct(result);
    info->AddInt("ascenderOffset", font->ascenderOffset);
    info->AddInt("ascender", font->ascender);
    info->AddReal("size", font->size);
    info->AddRef("spriteIndex", kSpriteRefTag, font->spriteIndex);
    // Fonts with a page entry report that entry's texture; the others report their cache texture.
    info->AddInt("texture", font->texture != nullptr ? font->texture->texture : font->cacheTexture);
    // A null name becomes the empty text, so the member is there for each font.
    info->AddString("name", font->GetName() != nullptr ? font->GetName() : "");
    info->AddBool("bold", font->bold);
    info->AddBool("italic", font->italic);
    info->AddBool("freetype", font->IsFreeType());
    info->AddInt("sdfSpread", font->sdfSpread);
    info->AddBool("sdfEnabled", font->sdfEnabled);
    info->AddBool("effectsEnabled", font->effectParams.effectsEnabled);
    // The effect settings are written into a local value, added to the struct and then released,
    // the same order as for glyphs and kerning.
    RValue effects = RValue_MakeUndefined();
    font->GetEffectParams(effects);
    info->AddValue("effectParams", &effects);
    RValue_Free(&effects);
    AddGlyphs(info, *font);
}

BUILTIN_FUNCTION(F_FontEnableSdf)
{
    CFontTD* font = ExistingFont(args, "font_enable_sdf() - font not found");
    if (font == nullptr) {
        return;
    }
    // Checked before the switch is read, so other kinds of font keep their setting even if the
    // error report returns.
    if (!font->IsFreeType()) {
        VM_Error("font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts "
                 "added using font_add()");
        return;
    }
    font->EnableSDF(KVGetBool(args, 1));
}

BUILTIN_FUNCTION(F_FontGetSdfEnabled)
{
    if (CFontTD* font = ExistingFont(args, "font_get_sdf_enabled() - font not found")) {
        RValue_SetReal(&result, font->IsSDF() ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_FontSdfSpread)
{
    CFontTD* font = ExistingFont(args, "font_sdf_spread() - font not found");
    if (font == nullptr) {
        return;
    }
    if (!font->IsFreeType()) {
        VM_Error("font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()");
        return;
    }
    const int32_t spread = KVGetInt32(args, 1);
    // An out-of-range spread is only logged, not raised as an error, and the font keeps its old
    // spread.
    if (spread < kMinSpread || spread > kMaxSpread) {
        DebugConsole->Output("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n",
                             spread, kMinSpread, kMaxSpread);
        return;
    }
    font->SetSDFSpread(spread);
}

BUILTIN_FUNCTION(F_FontGetSdfSpread)
{
    if (CFontTD* font = ExistingFont(args, "font_get_sdf_spread() - font not found")) {
        RValue_SetReal(&result, font->GetSDFSpread());
    }
}

BUILTIN_FUNCTION(F_FontEnableEffects)
{
    // The one font row that takes its font as a plain number.
    CFontTD* font = Font_Get(KVGetInt32(args, 0));
    if (font == nullptr) {
        VM_Error("font_enable_effects() - font not found");
        return;
    }
    // The switch is set whether or not a settings struct follows, so a call with two arguments
    // changes just the switch.
    font->effectParams.effectsEnabled = KVGetBool(args, 1);
    // The count is tested first, because a third argument may not be there to look at. Anything
    // but a non-null struct is ignored without a message.
    if (argc > 2 && args[2].Kind() == KIND_OBJECT && args[2].obj != nullptr) {
        font->SetEffectParams(args[2].obj);
    }
}
