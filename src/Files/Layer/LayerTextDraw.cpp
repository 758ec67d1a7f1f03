// LayerTextDraw: the text element's transform, layout and drawing through the text code.
#include "Files/Layer/LayerTextDraw.h"

#include "Files/Font/TextDraw.h"
#include "Files/Font/TextLayout.h"
#include "Files/Font/TextLines.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/DirectX11/Matrix.h"
#include "Files/Layer/CLayer.h"
#include "Files/Support/Support_Various.h"

namespace {

// Anchors are numbered row by row over a 3 x 3 grid of the box.
constexpr int32_t kAnchorColumns = 3;
// The horizontal alignment sits in the low byte of the layout's align word, the vertical above it.
constexpr int32_t kVerticalAlignShift = 8;

Matrix4 Translation(float x, float y)
{
    Matrix4 m = Matrix_Identity();
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

Matrix4 Scale(float x, float y)
{
    Matrix4 m = Matrix_Identity();
    m.m[0] = x;
    m.m[5] = y;
    return m;
}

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
        m = Translation(-originX, -originY);
    }
    if (element.xscale != 1.0f || element.yscale != 1.0f) {
        m = Matrix_Multiply(m, Scale(element.xscale, element.yscale));
    }
    if (element.angle != 0.0f) {
        m = Matrix_Multiply(m, Matrix_BuildRotationZ(element.angle));
    }
    if (x != 0.0f || y != 0.0f) {
        m = Matrix_Multiply(m, Translation(x, y));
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
    GR_Text_Layout(element.text, lines, Support_TruncateSaturated(element.frameWidth),
                   Support_TruncateSaturated(element.frameHeight), align, element.wrap != 0, element.wrapMode,
                   element.charSpacing, element.lineSpacing, element.paragraphSpacing, nullptr, nullptr);
    GR_Text_DrawLaidOut(0.0f, 0.0f, lines, element.charSpacing, nullptr, false);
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
