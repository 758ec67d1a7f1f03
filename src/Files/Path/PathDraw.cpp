// Drawing a path into the vertex batch as a line strip.
#include "Files/Path/PathDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Files/AssetModel/Path/CPath.h"
#include "Files/Graphics/DrawDepth.h"
#include "Files/Graphics/DrawState.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

namespace {

// One vertex for each this many units of length.
constexpr double kUnitsPerVertex = 4.0;
// The most vertices one path is drawn with: a strip over 4 million units, far past any room. A path
// whose points a script placed at huge coordinates would otherwise fill the batch with up to 2^31
// vertices (32 GB) and take minutes.
constexpr int32_t kMostPathVertices = 1 << 20;

// The vertex count, computed without an undefined conversion: 0 for an empty, tiny, NaN or infinite
// length, and never more than kMostPathVertices (one more for a closed path).
int32_t VertexCount(const CPath& path)
{
    const double n = std::nearbyint(static_cast<double>(path.GetLength()) / kUnitsPerVertex);
    constexpr double kMost = static_cast<double>(kMostPathVertices);
    if (!(n >= 1.0) || std::isinf(n)) {
        return 0;
    }
    const int32_t count = static_cast<int32_t>(std::min(n, kMost));
    return path.GetClosed() ? count + 1 : count;
}

}  // namespace

void Path_Draw(const CPath& path, float x, float y, bool absolute)
{
    const int32_t count = VertexCount(path);
    if (count == 0) {
        return;
    }
    float offsetX = x, offsetY = y;
    if (!absolute) {
        offsetX -= path.GetX(0.0f);
        offsetY -= path.GetY(0.0f);
    }
    const float step = 1.0f / static_cast<float>(count);
    const float depth = GR_GetDrawDepth();
    const uint32_t colour = GR_Draw_GetColour();
    float t = 0.0f;
    int32_t done = 0;
    VertexColour shared{};
    while (done < count) {
        // After the first part each strip starts again at the last vertex of the one before.
        const int32_t carried = done > 0 ? 1 : 0;
        const int32_t part = std::min(count - done, kMaxVertsPerRequest - carried);
        auto* vertices = static_cast<VertexColour*>(
            VertexBuilder_Alloc(kPrimLineStrip, GR_Draw_DefaultTexture(), kStrideColour, part + carried));
        if (vertices == nullptr) {
            return;
        }
        if (carried != 0) {
            vertices[0] = shared;
        }
        for (int32_t k = 0; k < part; ++k) {
            float px, py, speed;
            path.GetPosition(t, &px, &py, &speed);
            vertices[carried + k] = {px + offsetX, py + offsetY, depth, colour};
            t += step;
        }
        shared = vertices[carried + part - 1];
        done += part;
    }
}
