// FontAssetBuiltins: the resource family's font rows; each reads its font with the font table's bound and calls the font table or the font.
#include "Files/Builtins/FontAssetBuiltins.h"
#include "Files/Font/FontArgument.h"

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Builtins/ResourceFamily.h"
#include "Files/Font/CFontTD.h"
#include "Files/Font/Font_Main.h"

namespace {

// A getter with the bound check: the font's answer, or the empty slot's.
template <class Read>
void ReturnFromFont(RValue& result, RValue* args, double missing, Read read)
{
    // Font_Get may give null for the index read, so the callback runs only on a real font and may
    // take it by reference.
    const CFontTD* font = Font_Get(Font_ReadArgument(args, 0, false));
    Script_ReturnReal(result, font != nullptr ? static_cast<double>(read(*font)) : missing);
}

void ReturnFontRef(RValue& result, int32_t index)
{
    result = RValue_MakeRef(FONT_REF_TAG, index);
}

// The replacing built-ins: the font, then the sprite must exist; the rebuild's answer otherwise.
template <class Replace>
void ReplaceFromSprite(RValue& result, RValue* args, Replace replace)
{
    // Answers 0 from the start, so both early returns below leave a defined result.
    Script_ReturnReal(result, 0.0);
    const int32_t font = Font_ReadArgument(args, 0, false);
    if (!Font_Exists(font)) {
        // Stops here even when the report returns: there is no font to rebuild.
        VM_Error("Trying to replace non-existing font.");
        return;
    }
    const int32_t sprite = KVGetInt32(args, 1);
    if (!Sprite_Exists(sprite)) {
        VM_Error("Trying to replace font from non-existing sprite.");
        return;
    }
    // The callback runs only after both checks, so the arguments from the third on are not read
    // for a missing font or sprite.
    Script_ReturnReal(result, replace(font, sprite) ? 1.0 : 0.0);
}

}  // namespace

BUILTIN_FUNCTION(F_FontExists)
{
    // Uses the quiet reader instead of Font_ReadArgument, since asking about a font that is not
    // there is a normal question here.
    Script_ReturnReal(result, Font_Exists(Asset_ReadQuietIndex(args, 0, FONT_REF_TAG)) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_FontGetName)
{
    Script_ReturnString(result, Font_GetName(Font_ReadArgument(args, 0, true)));
}

BUILTIN_FUNCTION(F_FontGetFontName)
{
    const CFontTD* font = Font_Get(Font_ReadArgument(args, 0, false));
    // A missing font gives the empty text, which a script cannot tell from a font whose name is
    // empty.
    Script_ReturnString(result, font != nullptr ? font->name.c_str() : "");
}

BUILTIN_FUNCTION(F_FontGetSize)
{
    ReturnFromFont(result, args, 0.0, [](const CFontTD& f) { return f.GetSize(); });
}

BUILTIN_FUNCTION(F_FontGetBold)
{
    // Turned into 1 or 0 so the shared getter can cast the answer to a real.
    ReturnFromFont(result, args, 0.0, [](const CFontTD& f) { return f.GetBold() ? 1 : 0; });
}

BUILTIN_FUNCTION(F_FontGetItalic)
{
    ReturnFromFont(result, args, 0.0, [](const CFontTD& f) { return f.GetItalic() ? 1 : 0; });
}

BUILTIN_FUNCTION(F_FontGetFirst)
{
    // A missing font gives -1 instead of the 0 of the size and style getters, because 0 could be
    // read as a character code.
    ReturnFromFont(result, args, -1.0, [](const CFontTD& f) { return f.GetFirst(); });
}

BUILTIN_FUNCTION(F_FontGetLast)
{
    ReturnFromFont(result, args, -1.0, [](const CFontTD& f) { return f.GetLast(); });
}

BUILTIN_FUNCTION(F_FontAddEnableAA)
{
    Font_SetAddAntialias(KVGetBool(args, 0));
}

BUILTIN_FUNCTION(F_FontAddGetEnableAA)
{
    Script_ReturnReal(result, Font_GetAddAntialias() ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_FontAdd)
{
    // C++ does not fix the order in which these arguments are converted, so no conversion may
    // depend on another having run first.
    ReturnFontRef(result, Font_AddFreeType(KVGetString(args, 0), KVGetFloat(args, 1), KVGetBool(args, 2),
                                           KVGetBool(args, 3), KVGetInt32(args, 4), KVGetInt32(args, 5)));
}

BUILTIN_FUNCTION(F_FontAddSprite)
{
    const int32_t sprite = KVGetInt32(args, 0);
    // Checked before the font table is called; on failure the result is left as it came in, with
    // no font reference written.
    if (!Sprite_Exists(sprite)) {
        VM_Error("Trying to create font from non-existing sprite.");
        return;
    }
    ReturnFontRef(result, Font_AddSprite(sprite, KVGetInt32(args, 1), KVGetBool(args, 2), KVGetInt32(args, 3)));
}

BUILTIN_FUNCTION(F_FontAddSpriteExt)
{
    const int32_t sprite = KVGetInt32(args, 0);
    if (!Sprite_Exists(sprite)) {
        VM_Error("Trying to create font from non-existing sprite.");
        return;
    }
    // Differs from the plain sprite version in its second argument, which is read as a text and
    // not as a number.
    ReturnFontRef(result,
                  Font_AddSpriteExt(sprite, KVGetString(args, 1), KVGetBool(args, 2), KVGetInt32(args, 3)));
}

BUILTIN_FUNCTION(F_FontReplaceSprite)
{
    // The lambda borrows args by pointer, which is fine because ReplaceFromSprite calls it before
    // returning and does not keep it.
    ReplaceFromSprite(result, args, [args](int32_t font, int32_t sprite) {
        return Font_ReplaceSprite(font, sprite, KVGetInt32(args, 2), KVGetBool(args, 3), KVGetInt32(args, 4));
    });
}

BUILTIN_FUNCTION(F_FontReplaceSpriteExt)
{
    ReplaceFromSprite(result, args, [args](int32_t font, int32_t sprite) {
        return Font_ReplaceSpriteExt(font, sprite, KVGetString(args, 2), KVGetBool(args, 3), KVGetInt32(args, 4));
    });
}

BUILTIN_FUNCTION(F_FontDelete)
{
    // Stays 0 when the font does not exist; otherwise the answer of Font_Delete replaces it.
    Script_ReturnReal(result, 0.0);
    const int32_t font = Font_ReadArgument(args, 0, false);
    if (!Font_Exists(font)) {
        VM_Error("Trying to delete non-existing font.");
        return;
    }
    Script_ReturnReal(result, Font_Delete(font) ? 1.0 : 0.0);
}

BUILTIN_FUNCTION(F_FontSetCacheSize)
{
    Script_ReturnReal(result, 0.0);
}
