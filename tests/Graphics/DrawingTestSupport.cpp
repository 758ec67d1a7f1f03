// Reads a draw call's vertices out of the batch before it is flushed.
#include "Graphics/DrawingTestSupport.h"

#include "Files/Graphics/TPageEntry.h"
#include "Files/Graphics_API/ImageDecode.h"
#include "Files/Graphics_API/PNG_Main.h"
#include "Files/Graphics/TextureChunks.h"
#include "Files/Support/GameData.h"

#include <cstring>

// Shows the drawing tests which vertices a draw sent, and builds game data in memory for tests
// that need texture pages. Drawing_Capture flushes first, so that what is pending afterwards comes
// from the draw alone, and copies it out before a later flush can take it. TestTexturePages lays
// out one block of bytes, registers it as the game data and runs the chunk loaders over it; its
// entries are used in place, so the object must outlive their use.
WrittenVertices Drawing_Capture(const std::function<void()>& draw)
{
    VertexBuilder_Flush();
    const uint32_t before = VertexBuilder_Stats().verticesThisFrame;
    const uint32_t requestsBefore = VertexBuilder_Stats().allocCalls;
    draw();
    const VertexBatchView pending = VertexBuilder_Pending();
    WrittenVertices out{};
    // Vertices flushed during the draw are in the counter and the rest are still pending: an
    // arrow's 2 line vertices are flushed when its head begins, and the 3 pending ones make 5.
    out.total = static_cast<int32_t>(VertexBuilder_Stats().verticesThisFrame - before) + pending.count;
    out.requests = static_cast<int32_t>(VertexBuilder_Stats().allocCalls - requestsBefore);
    out.primType = pending.primType;
    out.texture = pending.texture;
    const uint32_t stride = VertexBuilder_StrideOf(pending.format);
    // The stride picks the vertex struct to copy into; with any other stride both lists stay empty
    // and only the totals are filled in.
    if (pending.count > 0 && stride == kStrideTextured) {
        out.textured.resize(static_cast<size_t>(pending.count));
        std::memcpy(out.textured.data(), pending.vertices, out.textured.size() * sizeof(VertexTextured));
    } else if (pending.count > 0 && stride == kStrideColour) {
        out.coloured.resize(static_cast<size_t>(pending.count));
        std::memcpy(out.coloured.data(), pending.vertices, out.coloured.size() * sizeof(VertexColour));
    }
    return out;
}

namespace {

// Copies bytewise because offsets need not be aligned. Nothing checks the bounds, so the buffer
// must already reach at + 4.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    std::memcpy(out.data() + at, &value, 4);
}

}  // namespace

std::vector<uint8_t> Drawing_RawImage(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> raw(16 + pixels.size() * 4);
    std::memcpy(raw.data(), "RAW ", 4);
    PutU32(raw, 4, width);
    PutU32(raw, 8, height);
    PutU32(raw, 12, 0);
    std::memcpy(raw.data() + 16, pixels.data(), pixels.size() * 4);
    return raw;
}

TestTexturePages::TestTexturePages(const std::vector<std::vector<int16_t>>& entries, const std::vector<TestPage>& pages)
{
    // Layout: 8 bytes of padding (offset 0 means none), TPAG payload, TXTR payload, entries, page
    // records, page data.
    const size_t tpag = 8;
    // Each payload is a 4-byte count and one 4-byte offset per item. With one entry and one page,
    // txtr is 16, entryAt 24, recordAt 48 and dataAt 76.
    const size_t txtr = tpag + 4 + 4 * entries.size();
    const size_t entryAt = txtr + 4 + 4 * pages.size();
    const size_t recordAt = entryAt + 22 * entries.size() + 2;
    size_t dataAt = recordAt + 28 * pages.size();
    std::vector<std::vector<uint8_t>> data;
    size_t total = dataAt;
    // The page data is encoded first, because the block's size must be known before anything is
    // written into it.
    for (const TestPage& page : pages) {
        if (page.pixels.empty()) {
            // The empty placeholder keeps data[k] in step with pages[k].
            data.emplace_back();
        } else if (page.png) {
            uint32_t size = 0;
            uint8_t* encoded = PNG_EncodeToMemory(reinterpret_cast<const uint8_t*>(page.pixels.data()),
                                                  static_cast<int32_t>(page.width), static_cast<int32_t>(page.height), &size);
            // A failed encode gives a null pointer and so an empty range, and the page is then
            // treated as one without data.
            data.emplace_back(encoded, encoded + (encoded != nullptr ? size : 0));
            Image_FreePixels(encoded);
        } else {
            data.push_back(Drawing_RawImage(page.width, page.height, page.pixels));
        }
        total += data.back().size();
    }
    m_image.assign(total, 0);
    PutU32(m_image, tpag, static_cast<uint32_t>(entries.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
        const auto offset = static_cast<uint32_t>(entryAt + 22 * k);
        m_entryOffsets.push_back(offset);
        PutU32(m_image, tpag + 4 + 4 * k, offset);
        // Copies 22 bytes, so every entry must supply all 11 fields.
        std::memcpy(m_image.data() + offset, entries[k].data(), 22);
    }
    PutU32(m_image, txtr, static_cast<uint32_t>(pages.size()));
    for (size_t k = 0; k < pages.size(); ++k) {
        const size_t record = recordAt + 28 * k;
        PutU32(m_image, txtr + 4 + 4 * k, static_cast<uint32_t>(record));
        PutU32(m_image, record + 8, static_cast<uint32_t>(data[k].size()));
        PutU32(m_image, record + 12, pages[k].width);
        PutU32(m_image, record + 16, pages[k].height);
        PutU32(m_image, record + 24, data[k].empty() ? 0u : static_cast<uint32_t>(dataAt));
        if (!data[k].empty()) std::memcpy(m_image.data() + dataAt, data[k].data(), data[k].size());
        dataAt += data[k].size();
    }
    // From here on m_image must not grow, since the loaders receive pointers into it.
    GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
    TexturePages_Reset();
    TPAG_Load(m_image.data() + tpag, static_cast<uint32_t>(txtr - tpag), m_image.data());
    TXTR_Load(m_image.data() + txtr, static_cast<uint32_t>(entryAt - txtr), m_image.data());
}

TestTexturePages::~TestTexturePages()
{
    // The pages are dropped before the block they were loaded from is detached and freed.
    TexturePages_Reset();
    GameData_SetImage(nullptr, 0);
}

TPageEntry* TestTexturePages::Entry(size_t k)
{
    return reinterpret_cast<TPageEntry*>(m_image.data() + m_entryOffsets[k]);
}

int32_t TestTexturePages::PageTexture(size_t page) const
{
    return TexturePages_GetTexture(static_cast<uint32_t>(page));
}
