// TDTextureView: the "Texture" window: one runner texture chosen by index, its figures, and its image over a checkerboard (or its alpha as grey), point-sampled, with a zoomed tooltip.
#pragma once

#include "Files/Debug/Overlay/TDDebugWindowBase.h"

#include <cstdint>

struct ImDrawList;
struct ImDrawCmd;
struct ImVec2;
struct CTexture;

class TDTextureView : public TDDebugWindowBase {
public:
    TDTextureView();
    // Automatic texture loading is off while the window draws (looking at a texture does not load it).
    void Draw() override;

    // The displayed width of the image for an available width: the largest power of two strictly
    // below it; 0 when the width is under 2 pixels.
    static int32_t DisplayedWidth(float available);

    int32_t textureIndex = 0;
    bool grid = true;
    bool drawAlpha = false;
    bool tooltipZoom = true;
    int32_t zoom = 1;
    float dark[3] = {0.125f, 0.125f, 0.125f};
    float light[3] = {0.5f, 0.5f, 0.5f};

private:
    void DrawContent();
    void DrawImage(const CTexture& texture);
    void DrawZoom(const CTexture& texture, const ImVec2& min, const ImVec2& max);
    void DrawLayers(ImDrawList* list, const CTexture& texture, const ImVec2& min, const ImVec2& max, float cell,
                    const ImVec2& uv0, const ImVec2& uv1);

    static void SaveBlend(const ImDrawList* list, const ImDrawCmd* command);
    static void PointFilters(const ImDrawList* list, const ImDrawCmd* command);
    static void AlphaAsGrey(const ImDrawList* list, const ImDrawCmd* command);
    static void RestoreBlend(const ImDrawList* list, const ImDrawCmd* command);
    static void RestoreFilters(const ImDrawList* list, const ImDrawCmd* command);

    uint32_t m_blend[4] = {};
    uint32_t m_filters[2] = {};
};
