// LayerTextDraw: the text element's transform, layout and drawing through the text code.
#include "Files/Layer/LayerTextDraw.h"

#include "Files/Font/TextDraw.h"
#include "Files/Font/TextLayout.h"
#include "Files/Font/TextLines.h"
#include "Files/Graphics/Device/RenderStateManager.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "Files/Layer/CLayer.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Various.h"

namespace {

// Anchors are numbered row by row over a 3 x 3 grid of the box.
constexpr int32_t kAnchorColumns = 3;
// The horizontal alignment sits in the low byte of the layout's align word, the vertical above it.
constexpr int32_t kVerticalAlignShift = 8;

// A laid-out text may overhang its frame by this many pixels before it is clipped.
constexpr float kClipSlack = 2.0f;
// Render-state values of the stencil clip: comparisons and stencil operations.
constexpr uint32_t kCompareEqual = 3;
constexpr uint32_t kCompareLessEqual = 4;
constexpr uint32_t kCompareGreater = 5;
constexpr uint32_t kStencilZero = 2;
constexpr uint32_t kStencilReplace = 3;
constexpr uint32_t kStencilIncrement = 7;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
// The states a clip changes, saved before the first one and put back after the last.
constexpr int kClipStates[] = {RS_StencilRef, RS_StencilEnable, RS_StencilFunc, RS_StencilPass, RS_ColourWriteMask,
                               RS_DepthWrite, RS_AlphaTest, RS_AlphaRef, RS_AlphaFunc};
constexpr int kClipStateCount = static_cast<int>(sizeof kClipStates / sizeof kClipStates[0]);

// The clips in force (texts drawn inside texts nest) and the states found before the first.
struct TextClipStack {
    int32_t count = 0;
    uint32_t saved[kClipStateCount] = {};
    bool alphaTestWasOff = false;
};

TextClipStack g_TextClips;

uint32_t Saved(int id)
{
    for (int i = 0; i < kClipStateCount; ++i) {
        if (kClipStates[i] == id) {
            return g_TextClips.saved[i];
        }
    }
    SUPPORT_ASSERT(false);
    return 0;
}

void SetState(int id, uint32_t value)
{
    g_RenderStateManager.SetRenderState(id, value);
}

// The frame rectangle into the stencil only, with the alpha test letting every covered pixel through.
void DrawFrameQuad(float width, float height, uint32_t stencilPass, uint32_t stencilFunc)
{
    SetState(RS_StencilPass, stencilPass);
    SetState(RS_StencilFunc, stencilFunc);
    SetState(RS_ColourWriteMask, 0);
    SetState(RS_DepthWrite, 0);
    if (g_TextClips.alphaTestWasOff) {
        SetState(RS_AlphaTest, 1);
        SetState(RS_AlphaRef, 0);
        SetState(RS_AlphaFunc, kCompareGreater);
    }
    const float x1 = width + 1.0f;
    const float y1 = height + 1.0f;
    const float z = GR_GetDrawDepth();
    auto* v = static_cast<VertexColour*>(
        VertexBuilder_Alloc(kPrimTriangleList, GR_Draw_DefaultTexture(), kStrideColour, 6));
    if (v != nullptr) {
        v[0] = {0.0f, 0.0f, z, kOpaqueWhite};
        v[1] = {x1, 0.0f, z, kOpaqueWhite};
        v[2] = {0.0f, y1, z, kOpaqueWhite};
        v[3] = {x1, 0.0f, z, kOpaqueWhite};
        v[4] = {x1, y1, z, kOpaqueWhite};
        v[5] = {0.0f, y1, z, kOpaqueWhite};
    }
    VertexBuilder_Flush();
}

// The states the text of the innermost clip draws with.
void ApplyInnerTextStates()
{
    const bool first = g_TextClips.count == 1;
    SetState(RS_StencilRef, static_cast<uint32_t>(g_TextClips.count));
    SetState(RS_StencilPass, kStencilIncrement);
    SetState(RS_StencilFunc, first ? kCompareLessEqual : kCompareEqual);
    SetState(RS_ColourWriteMask, first ? Saved(RS_ColourWriteMask) : 0);
    SetState(RS_DepthWrite, first ? Saved(RS_DepthWrite) : 0);
    SetState(RS_AlphaTest, Saved(RS_AlphaTest));
    SetState(RS_AlphaRef, Saved(RS_AlphaRef));
    SetState(RS_AlphaFunc, Saved(RS_AlphaFunc));
}

void PushClip(float width, float height)
{
    VertexBuilder_Flush();
    if (g_TextClips.count == 0) {
        for (int i = 0; i < kClipStateCount; ++i) {
            g_TextClips.saved[i] = g_RenderStateManager.GetRenderState(kClipStates[i]);
        }
        g_TextClips.alphaTestWasOff = Saved(RS_AlphaTest) == 0;
        SetState(RS_StencilEnable, 1);
    }
    SetState(RS_StencilRef, static_cast<uint32_t>(g_TextClips.count + 1));
    DrawFrameQuad(width, height, kStencilReplace, kCompareGreater);
    ++g_TextClips.count;
    ApplyInnerTextStates();
}

void PopClip(float width, float height)
{
    SUPPORT_ASSERT(g_TextClips.count > 0);
    VertexBuilder_Flush();
    DrawFrameQuad(width, height, kStencilZero, kCompareEqual);
    --g_TextClips.count;
    if (g_TextClips.count > 0) {
        ApplyInnerTextStates();
        return;
    }
    for (int i = 0; i < kClipStateCount; ++i) {
        SetState(kClipStates[i], g_TextClips.saved[i]);
    }
}

// Pops the clip on every way out of the drawing.
class TextClipScope {
public:
    TextClipScope(bool clip, float width, float height) : m_clip(clip), m_width(width), m_height(height)
    {
        if (m_clip) {
            PushClip(m_width, m_height);
        }
    }
    ~TextClipScope()
    {
        if (m_clip) {
            PopClip(m_width, m_height);
        }
    }
    TextClipScope(const TextClipScope&) = delete;
    TextClipScope& operator=(const TextClipScope&) = delete;

private:
    bool m_clip;
    float m_width;
    float m_height;
};

// The box the anchor measures: the frame when wrapping, else the text's own size.
void BoxSize(const CLayerTextElement& element, float* width, float* height)
{
    if (element.wrap != 0) {
        *width = element.frameWidth;
        *height = element.frameHeight;
        return;
    }
    GR_Text_MeasureWithFont(element.text, element.font, element.charSpacing, element.lineSpacing,
                            element.paragraphSpacing, width, height);
}

// translation(-origin) x scale x rotation x translation(x, y), leaving out the neutral factors.
Matrix4 ElementTransform(const CLayerTextElement& element, float originX, float originY, float x, float y)
{
    Matrix4 m = Matrix_Identity();
    if (originX != 0.0f || originY != 0.0f) {
        m = Matrix_BuildTranslation(-originX, -originY);
    }
    if (element.xscale != 1.0f || element.yscale != 1.0f) {
        m = Matrix_Multiply(m, Matrix_BuildScaling(element.xscale, element.yscale));
    }
    if (element.angle != 0.0f) {
        m = Matrix_Multiply(m, Matrix_BuildRotationZ(element.angle));
    }
    if (x != 0.0f || y != 0.0f) {
        m = Matrix_Multiply(m, Matrix_BuildTranslation(x, y));
    }
    return m;
}

}  // namespace

void TextItem_Draw(const CLayerTextElement& element)
{
    const int32_t font = GR_Text_GetFont();
    const uint32_t colour = GR_Draw_GetColour();
    const double alpha = GR_Draw_GetAlpha();
    GR_Text_SetFont(element.font);
    GR_Draw_SetColour(element.blend);
    GR_Draw_SetAlpha(element.alpha);
    TextLines lines;
    const int32_t align = element.halign | (element.valign << kVerticalAlignShift);
    float width = 0.0f;
    float height = 0.0f;
    GR_Text_Layout(element.text, lines, Support_TruncateSaturated(element.frameWidth),
                   Support_TruncateSaturated(element.frameHeight), align, element.wrap != 0, element.wrapMode,
                   element.charSpacing, element.lineSpacing, element.paragraphSpacing, &width, &height);
    {
        const bool clip = element.wrap != 0 &&
                          (width > element.frameWidth + kClipSlack || height > element.frameHeight + kClipSlack);
        const TextClipScope scope(clip, element.frameWidth, element.frameHeight);
        GR_Text_DrawLaidOut(0.0f, 0.0f, lines, element.charSpacing, nullptr, false);
    }
    GR_Text_SetFont(font);
    GR_Draw_SetColour(colour);
    GR_Draw_SetAlpha(alpha);
}

void Layer_DrawText(const float* bounds, const CLayer* layer, const CLayerTextElement* element)
{
    (void)bounds;
    if (element->text == nullptr) {
        return;
    }
    float originX = element->xorigin;
    float originY = element->yorigin;
    if (element->origin != 0) {
        float width = 0.0f;
        float height = 0.0f;
        BoxSize(*element, &width, &height);
        originX += static_cast<float>(element->origin % kAnchorColumns) * 0.5f * width;
        originY += static_cast<float>(element->origin / kAnchorColumns) * 0.5f * height;
    }
    const float x = element->x + (layer != nullptr ? layer->x : 0.0f);
    const float y = element->y + (layer != nullptr ? layer->y : 0.0f);
    Matrix4 saved;
    GR_Matrix_Get(kMatrixWorld, &saved);
    const Matrix4 local = ElementTransform(*element, originX, originY, x, y);
    GR_Matrix_Set(kMatrixWorld, Matrix_Multiply(local, saved));
    // A script error raised while drawing must not leave the element's transform in place.
    struct WorldScope {
        Matrix4 world;
        ~WorldScope() { GR_Matrix_Set(kMatrixWorld, world); }
    } restore{saved};
    TextItem_Draw(*element);
}
