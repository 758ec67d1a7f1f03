// PathDraw: the path's positions sampled along its length into one line strip.
#include "Files/Path/PathDraw.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <algorithm>
#include <cmath>

namespace {

// One vertex per this many pixels of path length.
constexpr float kPixelsPerVertex = 4.0f;

}  // namespace

void Path_Draw(const CPath& path, float x, float y, bool absolute)
{
    const float samples = std::nearbyint(path.GetLength() / kPixelsPerVertex);
    if (!(samples >= 1.0f)) {
        return;
    }
    // A longer strip than one request holds is cut at the request limit.
    const auto steps = static_cast<int32_t>(std::min(samples, static_cast<float>(kMaxVertsPerRequest - 1)));
    const int32_t count = path.IsClosed() ? steps + 1 : steps;
    float offsetX = x;
    float offsetY = y;
    if (!absolute) {
        offsetX -= path.GetX(0.0f);
        offsetY -= path.GetY(0.0f);
    }
    auto* v = static_cast<VertexColour*>(
        VertexBuilder_Alloc(kPrimLineStrip, GR_Draw_DefaultTexture(), kStrideColour, count));
    if (v == nullptr) {
        return;
    }
    const uint32_t colour = GR_Draw_GetColour();
    const float depth = GR_GetDrawDepth();
    const float step = 1.0f / static_cast<float>(steps);
    float t = 0.0f;
    for (int32_t k = 0; k < count; ++k) {
        float px = 0.0f, py = 0.0f, speed = 0.0f;
        path.GetPosition(t, &px, &py, &speed);
        v[k] = {px + offsetX, py + offsetY, depth, colour};
        t += step;
    }
}
