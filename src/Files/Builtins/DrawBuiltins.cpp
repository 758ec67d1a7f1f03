// The drawing-state, clear, shape, primitive, pixel-read and switch built-ins: argument reading over the renderer's back ends.
#include "Files/Builtins/DrawBuiltins.h"
#include "Files/Font/FontArgument.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Font/TextLayout.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DrawClear.h"
#include "Files/Graphics/DrawPrimitive.h"
#include "Files/Graphics/DrawShapes.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics/DrawSwitches.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/PixelValue.h"
#include "Files/Graphics/RoomViewDraw.h"
#include "Files/Path/PathDraw.h"
#include "Files/Run/RunFrame.h"
#include "Files/Sprite/SpriteDraw.h"

#include <algorithm>

namespace {

// Type tag of font references.
// The corner radii of draw_roundrect and its colour form.
constexpr float kRoundRectRadius = 10.0f;
// draw_getpixel keeps the colour and the first three channels.
constexpr uint32_t kColourMask = 0xFFFFFF;
// An upper bound used by draw_getpixel: an array result with 4 elements is cut to 3, and one with
// 3 or fewer keeps its length.
constexpr int32_t kPixelChannels = 3;
// ORed into a colour to force its alpha byte to 255: 0x0000FF becomes 0xFF0000FF.
constexpr uint32_t kOpaque = 0xFF000000;
// The bits of the alpha byte in a colour word.
constexpr int kAlphaShift = 24;

// Neither this reader nor C sees argc, so a built-in that uses them relies on having been given
// enough arguments. Where an argument may be missing, test the count first, as Present does.
float F(RValue* args, int i)
{
    return KVGetFloat(args, i);
}

// The cast keeps the bits of the signed value, so -1 becomes 0xFFFFFFFF. The top byte is not
// stripped here: a caller that needs a fixed alpha has to set or mask it itself.
uint32_t C(RValue* args, int i)
{
    return static_cast<uint32_t>(KVGetInt32(args, i));
}

// draw_triangle and draw_roundrect_ext take their outline flag as a number above 0.
bool OutlineNumber(RValue* args, int i)
{
    return KVGetReal(args, i) > 0.0;
}

// Bounds the antialias levels before they are stored: 1.5 becomes 1 and -0.2 becomes 0.
float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// An argument passed as undefined counts as absent, which lets a script skip a middle argument and
// still give a later one. The count is tested first so that args[i] is not read past the end.
bool Present(int argc, RValue* args, int i)
{
    return argc > i && args[i].Kind() != KIND_UNDEFINED;
}

// The pixel of the current target that shows a room point of the view being drawn.
void ReadPixel(RValue& result, RValue* args)
{
    int x = 0;
    int y = 0;
    // Outside the view pass no view is being drawn: room points are target pixels.
    const int view = Room_IsViewPassRunning() ? Room_GetCurrentView() : -1;
    Window_RoomToWindow(view, F(args, 0), F(args, 1), &x, &y);
    // The pixel goes straight into result, as a number or as an array. draw_getpixel_ext hands it
    // on unchanged, while draw_getpixel has to handle both forms.
    GR_Draw_GetPixel(x, y, &result);
}

}  // namespace

BUILTIN_FUNCTION(F_DrawSetColour)
{
    GR_Draw_SetColour(C(args, 0));
}

BUILTIN_FUNCTION(F_DrawGetColour)
{
    // The top byte is masked off so that scripts see a 24-bit colour: 0xFF00FF00 is returned as
    // 0x00FF00, which is 65280.
    RValue_SetReal(&result, GR_Draw_GetColour() & kColourMask);
}

BUILTIN_FUNCTION(F_DrawSetAlpha)
{
    GR_Draw_SetAlpha(F(args, 0));
}

BUILTIN_FUNCTION(F_DrawGetAlpha)
{
    // The alpha is read back from a byte, so it comes in steps of 1/255 and can differ slightly
    // from the number a script set. A byte of 128 gives about 0.502.
    RValue_SetReal(&result, static_cast<float>(GR_Draw_GetAlphaByte()) / 255.0f);
}

BUILTIN_FUNCTION(F_DrawSetCirclePrecision)
{
    // The number is handed over unchecked, so any limit on it has to come from
    // GR_Draw_SetCirclePrecision.
    GR_Draw_SetCirclePrecision(KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_DrawGetCirclePrecision)
{
    RValue_SetReal(&result, GR_Draw_GetCirclePrecision());
}

BUILTIN_FUNCTION(F_DrawSetFont)
{
    // Any index is taken: one naming no font selects the built-in font.
    GR_Text_SetFont(KVGetRef(args, 0, FONT_REF_TAG, 0, nullptr, true, false));
}

BUILTIN_FUNCTION(F_DrawGetFont)
{
    // Tagged with the same FONT_REF_TAG that draw_set_font reads, so a script can keep the result
    // and pass it back later to restore the font.
    RValue_SetRef(&result, FONT_REF_TAG, GR_Text_GetFont());
}

BUILTIN_FUNCTION(F_DrawSetHalign)
{
    GR_Text_SetHAlign(KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_DrawSetValign)
{
    GR_Text_SetVAlign(KVGetInt32(args, 0));
}

BUILTIN_FUNCTION(F_DrawGetHalign)
{
    RValue_SetReal(&result, GR_Text_GetHAlign());
}

BUILTIN_FUNCTION(F_DrawGetValign)
{
    RValue_SetReal(&result, GR_Text_GetVAlign());
}

BUILTIN_FUNCTION(F_DrawClear)
{
    // The colour argument carries no alpha of its own here: whatever its top byte holds, the OR
    // makes it 255.
    GR_Draw_Clear(C(args, 0) | kOpaque);
}

BUILTIN_FUNCTION(F_DrawClearAlpha)
{
    // Unlike draw_clear, the colour is passed without kOpaque and the alpha travels beside it as a
    // separate number.
    GR_Draw_ClearAlpha(C(args, 0), F(args, 1));
}

BUILTIN_FUNCTION(F_DrawClearDepth)
{
    // The count has to be exactly one, and it is tested before F reads the argument.
    if (argc != 1) {
        VM_Error("draw_clear_depth() - should be passed a single parameter");
        return;
    }
    GR_Draw_ClearDepth(F(args, 0));
}

BUILTIN_FUNCTION(F_DrawClearStencil)
{
    if (argc != 1) {
        VM_Error("draw_clear_stencil() - should be passed a single parameter");
        return;
    }
    // C serves here only as the unsigned 32-bit reader; the value is a stencil value, not a
    // colour.
    GR_Draw_ClearStencil(C(args, 0));
}

// Each of the four arguments may be left out or passed as undefined, and the flags tell the
// renderer which parts to clear. For example, draw_clear_ext(undefined, undefined, 1) asks for a
// depth clear to 1 and leaves colour and stencil alone.
BUILTIN_FUNCTION(F_DrawClearExt)
{
    const bool hasColour = Present(argc, args, 0);
    const bool hasAlpha = Present(argc, args, 1);
    const bool hasDepth = Present(argc, args, 2);
    const bool hasStencil = Present(argc, args, 3);
    // Colour and alpha are only accepted as a pair. Both mismatches return before
    // GR_Draw_ClearExt, so a refused call clears nothing, not even a depth or stencil that was
    // given properly.
    if (hasColour && !hasAlpha) {
        VM_Error("draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
        return;
    }
    if (hasAlpha && !hasColour) {
        VM_Error("draw_clear_ext() - argument col must be specified if argument alpha is not undefined");
        return;
    }
    // Alpha is turned into a byte and placed in bits 24 to 31: colour 0x0000FF with an alpha byte
    // of 0x80 gives 0x800000FF.
    const uint32_t colour = hasColour ? C(args, 0) | (GR_AlphaToByte(F(args, 1)) << kAlphaShift) : 0;
    const float depth = hasDepth ? F(args, 2) : 0.0f;
    const uint32_t stencil = hasStencil ? C(args, 3) : 0;
    // The zeros used for absent values are placeholders, so each value has to travel with its own
    // flag. Without the flag, an absent depth could not be told from a depth of 0.
    GR_Draw_ClearExt(hasColour, colour, hasDepth, depth, hasStencil, stencil);
}

BUILTIN_FUNCTION(F_DrawPoint) { GR_Draw_Point(F(args, 0), F(args, 1)); }

BUILTIN_FUNCTION(F_DrawSelf)
{
    // The calling self need not be an instance, so the conversion can give null and is tested
    // before spriteIndex is read.
    CInstance* instance = Instance_IfInstance(self);
    if (instance == nullptr) {
        VM_Error("draw_self() can only be called from an instance\n");
        return;
    }
    // An instance whose index names no sprite draws nothing, and no error is raised.
    if (CSprite* sprite = Sprite_Get(instance->spriteIndex)) {
        Sprite_DrawForInstance(*sprite, instance);
    }
}

BUILTIN_FUNCTION(F_DrawPointColour) { GR_Draw_PointColour(F(args, 0), F(args, 1), C(args, 2)); }
BUILTIN_FUNCTION(F_DrawLine) { GR_Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }

BUILTIN_FUNCTION(F_DrawLineColour)
{
    GR_Draw_LineColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5));
}

BUILTIN_FUNCTION(F_DrawLineWidth)
{
    GR_Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}

BUILTIN_FUNCTION(F_DrawLineWidthColour)
{
    // The width sits at index 4, which moves the two colours to 5 and 6; in draw_line_colour they
    // are at 4 and 5.
    GR_Draw_LineWidthColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), C(args, 6));
}

BUILTIN_FUNCTION(F_DrawRectangle)
{
    GR_Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), KVGetBool(args, 4));
}

BUILTIN_FUNCTION(F_DrawRectangleColour)
{
    // The four colours are passed on in the order the script gave them, and the outline flag comes
    // after them at index 8.
    GR_Draw_RectangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5), C(args, 6),
                            C(args, 7), KVGetBool(args, 8));
}

BUILTIN_FUNCTION(F_DrawRoundrect)
{
    // The same radius serves both directions, so the corners are quarter circles. Scripts that
    // want other radii use the ext form, which takes the two at indices 4 and 5.
    GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), kRoundRectRadius, kRoundRectRadius,
                      KVGetBool(args, 4));
}

BUILTIN_FUNCTION(F_DrawRoundrectColour)
{
    GR_Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), kRoundRectRadius, kRoundRectRadius,
                            C(args, 4), C(args, 5), KVGetBool(args, 6));
}

BUILTIN_FUNCTION(F_DrawRoundrectExt)
{
    // The outline argument is compared as a number here: 0.3 asks for an outline, while 0 and -1
    // ask for a filled shape.
    GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), OutlineNumber(args, 6));
}

BUILTIN_FUNCTION(F_DrawRoundrectColourExt)
{
    // This form reads its outline flag with KVGetBool, not with OutlineNumber as
    // draw_roundrect_ext does, so the two need not treat the same number alike.
    GR_Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                            C(args, 7), KVGetBool(args, 8));
}

BUILTIN_FUNCTION(F_DrawTriangle)
{
    GR_Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), OutlineNumber(args, 6));
}

BUILTIN_FUNCTION(F_DrawTriangleColour)
{
    // Three corner points come first, then one colour argument for each of them, which puts the
    // outline flag at index 9.
    GR_Draw_TriangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                           C(args, 7), C(args, 8), KVGetBool(args, 9));
}

BUILTIN_FUNCTION(F_DrawCircle)
{
    GR_Draw_Circle(F(args, 0), F(args, 1), F(args, 2), KVGetBool(args, 3));
}

BUILTIN_FUNCTION(F_DrawCircleColour)
{
    GR_Draw_CircleColour(F(args, 0), F(args, 1), F(args, 2), C(args, 3), C(args, 4), KVGetBool(args, 5));
}

BUILTIN_FUNCTION(F_DrawEllipse)
{
    GR_Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), KVGetBool(args, 4));
}

BUILTIN_FUNCTION(F_DrawEllipseColour)
{
    GR_Draw_EllipseColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5), KVGetBool(args, 6));
}

BUILTIN_FUNCTION(F_DrawArrow)
{
    GR_Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}

BUILTIN_FUNCTION(F_DrawButton)
{
    GR_Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), KVGetBool(args, 4));
}

BUILTIN_FUNCTION(F_DrawHealthbar)
{
    // The two end colours are read once and kept because each is used twice: as itself and in the
    // blend for the middle.
    const uint32_t minColour = C(args, 6);
    const uint32_t maxColour = C(args, 7);
    // The bar takes three colours although the script gives two: the middle one is the even blend
    // of the minimum and maximum colours. The background colour at index 5 goes in ahead of them.
    GR_Draw_HealthBar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), minColour,
                      Colour_Merge(minColour, maxColour, 0.5), maxColour, KVGetInt32(args, 8), KVGetBool(args, 9),
                      KVGetBool(args, 10));
}

BUILTIN_FUNCTION(F_DrawPath)
{
    // The path is looked up before the other arguments are read, so an index naming no path raises
    // the error and draws nothing.
    const CPath* path = Path_Get(KVGetInt32(args, 0));
    if (path == nullptr) {
        VM_Error("Trying to drawn non-existing path.");
        return;
    }
    // An absolute path is drawn at its own coordinates: x and y are not read.
    if (KVGetBool(args, 3)) {
        Path_Draw(*path, 0.0f, 0.0f, true);
    } else {
        Path_Draw(*path, F(args, 1), F(args, 2), false);
    }
}

BUILTIN_FUNCTION(F_DrawPrimitiveBegin)
{
    // The -1 fills the place where draw_primitive_begin_texture passes its texture.
    GR_Draw_PrimitiveBegin(KVGetInt32(args, 0), -1);
}

BUILTIN_FUNCTION(F_DrawPrimitiveBeginTexture)
{
    // Read with KVGetPtrOrInt because a texture may arrive as a pointer, and the 32 bits of
    // KVGetInt32 could not hold a 64-bit one.
    GR_Draw_PrimitiveBegin(KVGetInt32(args, 0), KVGetPtrOrInt(args, 1));
}

BUILTIN_FUNCTION(F_DrawPrimitiveEnd)
{
    // Ends the primitive started by one of the two begin built-ins; the vertex built-ins belong
    // between begin and end.
    GR_Draw_PrimitiveEnd();
}

BUILTIN_FUNCTION(F_DrawVertex)
{
    GR_Draw_Vertex(F(args, 0), F(args, 1));
}

BUILTIN_FUNCTION(F_DrawVertexColour)
{
    GR_Draw_VertexColour(F(args, 0), F(args, 1), C(args, 2), F(args, 3));
}

BUILTIN_FUNCTION(F_DrawVertexTexture)
{
    GR_Draw_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}

BUILTIN_FUNCTION(F_DrawVertexTextureColour)
{
    // The texture coordinates take indices 2 and 3, so colour and alpha move to 4 and 5; in
    // draw_vertex_colour they are at 2 and 3.
    GR_Draw_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), F(args, 5));
}

BUILTIN_FUNCTION(F_DrawGetpixelExt)
{
    ReadPixel(result, args);
}

BUILTIN_FUNCTION(F_DrawGetpixel)
{
    // Starts from the same full pixel as draw_getpixel_ext and then drops what lies beyond the
    // colour, in one of two ways depending on the kind of result.
    ReadPixel(result, args);
    if (result.Kind() == KIND_ARRAY && result.arr != nullptr) {
        // Only the length is lowered; the array itself is reused and no element is moved. The
        // minimum keeps a shorter array from being lengthened over elements it does not have.
        result.arr->length = std::min(result.arr->length, kPixelChannels);
        return;
    }
    // The value goes through 64 bits because a pixel with its top bit set does not fit a signed
    // 32-bit integer. A pixel of 0xFF3366CC, or 4281558732, comes back as 0x3366CC, or 3368652.
    RValue_SetReal(&result, static_cast<double>(static_cast<uint32_t>(RValue_ToInt64(&result)) & kColourMask));
}

BUILTIN_FUNCTION(F_DrawEnableDrawevent)
{
    Run_SetDrawEventsEnabled(KVGetBool(args, 0));
}

// GR_Draw_Switches gives access to one shared set of switches, so an assignment here lasts until
// the next one and is what the matching getter reads.
BUILTIN_FUNCTION(F_DrawEnableSwfAa) { GR_Draw_Switches().swfAntialias = KVGetBool(args, 0); }
// The level is clamped before it is stored, so a script that sets 1.5 reads back 1.
BUILTIN_FUNCTION(F_DrawSetSwfAaLevel) { GR_Draw_Switches().swfAntialiasLevel = Clamp01(F(args, 0)); }
BUILTIN_FUNCTION(F_DrawGetSwfAaLevel) { RValue_SetReal(&result, GR_Draw_Switches().swfAntialiasLevel); }
BUILTIN_FUNCTION(F_DrawEnableSvgAa) { GR_Draw_Switches().svgAntialias = KVGetBool(args, 0); }
// The SVG level is clamped in the same way but kept apart from the SWF one, and setting a level
// does not turn antialiasing on or off.
BUILTIN_FUNCTION(F_DrawSetSvgAaLevel) { GR_Draw_Switches().svgAntialiasLevel = Clamp01(F(args, 0)); }
BUILTIN_FUNCTION(F_DrawGetSvgAaLevel) { RValue_SetReal(&result, GR_Draw_Switches().svgAntialiasLevel); }
BUILTIN_FUNCTION(F_DrawEnableSkeletonBlendmodes) { GR_Draw_Switches().skeletonBlendModes = KVGetBool(args, 0); }
BUILTIN_FUNCTION(F_DrawGetEnableSkeletonBlendmodes) { RValue_SetBool(&result, GR_Draw_Switches().skeletonBlendModes); }
// A switch separate from skeletonBlendModes: changing either leaves the other as it was.
BUILTIN_FUNCTION(F_DrawEnableSkeletonBlendOverride) { GR_Draw_Switches().skeletonBlendOverride = KVGetBool(args, 0); }

BUILTIN_FUNCTION(F_DrawGetEnableSkeletonBlendOverride)
{
    RValue_SetBool(&result, GR_Draw_Switches().skeletonBlendOverride);
}
