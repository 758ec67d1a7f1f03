// Shared helpers of the drawing tests: vertices a draw writes into the batch, read before the flush.
#pragma once

#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"

#include <cstdint>
#include <functional>
#include <vector>

struct TPageEntry;

// What one draw call wrote: every vertex it sent (flushed requests counted by the batcher's statistics),
// and a copy of its last request, still pending.
struct WrittenVertices {
    int32_t total;
    int32_t requests;  // batch requests made
    int32_t primType;
    D3DTexture* texture;
    std::vector<VertexTextured> textured;  // the last request when its stride is 24
    std::vector<VertexColour> coloured;    // the last request when its stride is 16
};

WrittenVertices Drawing_Capture(const std::function<void()>& draw);

// A data-file image the test lays out itself: TPAG entries and TXTR pages whose data are "RAW "
// images, loaded through the chunk loaders as the game file loader would.
struct TestPage {
    uint32_t width, height;
    std::vector<uint32_t> pixels;  // 0xAABBGGRR, rows top first; empty: data kept outside the file
    bool png = false;              // stored as a PNG file instead of a "RAW " image
};
class TestTexturePages {
public:
    // entries: the 11 fields each, the last one the page index.
    TestTexturePages(const std::vector<std::vector<int16_t>>& entries, const std::vector<TestPage>& pages);
    ~TestTexturePages();
    TPageEntry* Entry(size_t k);
    int32_t PageTexture(size_t page) const;

private:
    std::vector<uint8_t> m_image;
    std::vector<uint32_t> m_entryOffsets;
};

// A "RAW " image of the pixels.
std::vector<uint8_t> Drawing_RawImage(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);
