// Vector sprite loading: SWF and SVG shape data into the sprite's vector records, their vertex counts and release.
#include "Files/Sprite/VectorLoad.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Runner/DataReader.h"
#include "Files/Sprite/VectorBitmap.h"
#include "Files/Sprite/VectorCache.h"
#include "Files/Sprite/VectorData.h"
#include "Files/Sprite/VectorGradient.h"

namespace {

// A header word with the top bit set carries the SWF version in the next word; without it the data
// is of the first version that had vector sprites.
constexpr uint32_t kVersionFlag = 0x80000000u;
// Data without the version flag is read as version 4, so it gets nine-word subshape headers and
// bitmaps stored in the payload.
constexpr int32_t kOldestVersion = 4;
// Versions that changed the layout: bitmaps in page entries, then 11 and 13 subshape header words.
constexpr int32_t kPagedBitmapsVersion = 8;
constexpr int32_t kElevenWordVersion = 5;
constexpr int32_t kThirteenWordVersion = 6;
// SWF versions up to 4 have 9 words, version 5 has 11, and 6 and above have 13; SVG data has 13
// whatever its version. Words 9 and 10 count the fill fringe, 11 and 12 the stroke fringe.
constexpr int32_t kSubshapeWords = 13, kOldSubshapeWords = 9, kMidSubshapeWords = 11;
// SVG data before this version has one frame and one shape.
constexpr uint32_t kSvgFramesVersion = 4;
// SWF coordinates are in twips.
constexpr float kTwip = 0.05f;
// Words of a display object, a timeline header and a frame header; the least words of an item
// (type, id), a group (three counts) and a shape (bounds and group count), which bound their counts.
constexpr uint64_t kObjectWords = 25, kTimelineWords = 9, kFrameWords = 5;
// These are lower bounds that refuse impossible counts before memory is allocated. Raising one
// above the true minimum would reject valid data.
constexpr uint64_t kLeastItemWords = 2, kLeastGroupWords = 3, kLeastShapeWords = 5;
// Words a fill style skips: three unused after a gradient's or bitmap's matrix.
constexpr uint64_t kUnusedStyleWords = 3;
// Indices are kept as 16 bits.
constexpr uint32_t kIndexLimit = 0x10000u;
constexpr uint32_t kPixelFormat = 6;
constexpr uint32_t kTextureFlags = 0;
constexpr uint32_t kWordAlign = 4;

// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8. The arithmetic is in 64 bits, so a
// 32-bit length near its maximum does not wrap.
uint64_t PadToWord(uint64_t n) { return (n + kWordAlign - 1) / kWordAlign * kWordAlign; }

// A cursor over the reader: each read advances; once the reader failed every read yields 0.
class Cursor {
public:
    Cursor(DataReader& reader, uint64_t at) : m_reader(reader), m_at(at) {}
    uint32_t U32(const char* what) { return m_reader.U32(Take(4), what); }
    int32_t I32(const char* what) { return static_cast<int32_t>(U32(what)); }
    float F32(const char* what) { return m_reader.F32(Take(4), what); }
    // length bytes (the cursor moves past their padding), or null.
    const uint8_t* Bytes(uint64_t length, const char* what)
    {
        // The reader checks the unpadded length, while the cursor advances by the padded one: a
        // 5-byte block at offset 100 leaves it at 108.
        const uint8_t* bytes = m_reader.Bytes(m_at, length, what);
        m_at += PadToWord(length);
        return bytes;
    }
    // Whether count records of at least words words each can still follow (reports when not).
    bool Fits(uint64_t count, uint64_t words, const char* what)
    {
        // Nothing is consumed here. A count of zero passes as long as the reader has not failed,
        // since an empty list needs no bytes.
        return m_reader.Records(m_at, count, 4 * words, what) != nullptr || (count == 0 && m_reader.Ok());
    }
    bool Ok() const { return m_reader.Ok(); }
    bool Fail(const char* what) { return m_reader.Fail(what); }
    DataReader& Reader() { return m_reader; }

private:
    uint64_t Take(uint64_t n)
    {
        // The old offset is returned, so the caller reads there while the cursor already points
        // past the value. Checking the range is left to the reader.
        const uint64_t at = m_at;
        m_at += n;
        return at;
    }
    DataReader& m_reader;
    uint64_t m_at;
};

// State shared by the readers of one load. items points to the list ReadItems is still filling; it
// is null for SVG data, whose bitmap fills therefore resolve to no item.
struct LoadContext {
    Cursor& in;
    int32_t version;
    bool svg;
    int32_t entryCount;
    const std::vector<SwfItem*>* items;  // SWF items loaded so far
};

// Copies the bits of each word, so one function serves both floats and colours. T must be four
// bytes wide, because sizeof value bytes are taken from a single word.
template <class T>
bool ReadWords(Cursor& in, std::vector<T>& out, uint64_t count, uint64_t perElement, const char* what)
{
    // The check comes before the resize, so a corrupt count fails here instead of asking for a
    // huge allocation.
    if (!in.Fits(count, perElement, what)) {
        return false;
    }
    out.resize(count * perElement);
    for (T& value : out) {
        const uint32_t word = in.U32(what);
        std::memcpy(&value, &word, sizeof value);
    }
    return true;
}

// Indices as 16-bit values, each below limit.
bool ReadIndices(Cursor& in, std::vector<uint16_t>& out, uint64_t count, uint64_t perElement, uint64_t limit)
{
    if (!in.Fits(count, perElement, "an index list")) {
        return false;
    }
    out.resize(count * perElement);
    for (uint16_t& value : out) {
        const uint32_t word = in.U32("an index list");
        // limit keeps the index inside the vertex array it refers to, and kIndexLimit keeps the
        // 16-bit cast from cutting it. With 70000 vertices, index 65536 passes the first test and
        // fails the second.
        if (word >= limit || word >= kIndexLimit) {
            return in.Fail("a vertex index");
        }
        value = static_cast<uint16_t>(word);
    }
    return true;
}

// Colours and offsets serve only with one per vertex.
template <class T>
void KeepPerVertex(std::vector<T>& values, size_t perVertex, size_t vertices)
{
    // An array of the wrong length is dropped without failing the load, so later code can take
    // non-empty to mean one entry per vertex. With 4 vertices and perVertex 2, 8 floats are kept
    // and 6 are cleared.
    if (values.size() != perVertex * vertices) {
        values.clear();
    }
}

bool ReadSubshape(LoadContext& c, VectorSubshape& s, const VectorStyleGroup& group)
{
    // The group must already hold its fill styles and line colours, because the style indices of
    // the header are checked against them.
    const int32_t words = c.svg || c.version >= kThirteenWordVersion ? kSubshapeWords
                          : c.version == kElevenWordVersion          ? kMidSubshapeWords
                                                                     : kOldSubshapeWords;
    // Words that the shorter headers lack stay 0, so their fringe lists are read as empty without
    // a branch for each version.
    int32_t header[kSubshapeWords] = {};
    for (int32_t k = 0; k < words; ++k) {
        header[k] = c.in.I32("a subshape");
    }
    s.styleWord = header[0];
    // A style index out of range becomes -1, which the drawing code takes as no fill or no stroke.
    s.fillStyle = header[1] >= 0 && static_cast<size_t>(header[1]) < group.fillStyles.size() ? header[1] : -1;
    s.lineStyle = header[2] >= 0 && static_cast<size_t>(header[2]) < group.lineColours.size() ? header[2] : -1;
    // The cast through uint32_t turns a word of -1 into 4294967295 instead of sign-extending it to
    // 64 bits, where the size arithmetic could wrap.
    const auto n = [&](int k) { return static_cast<uint64_t>(static_cast<uint32_t>(header[k])); };
    const uint64_t fillVertices = n(3), lineVertices = n(7);
    // Each array starts where the one before it ended, so the order is fixed and the chain stops
    // at the first failure. Edges and triangles are limited by the vertex count of their own part,
    // fill or stroke.
    const bool read = ReadWords(c.in, s.fillVertices, fillVertices, 2, "the fill vertices") &&
                      ReadWords(c.in, s.vertexColours, n(4), 1, "the vertex colours") &&
                      ReadIndices(c.in, s.edges, n(5), 2, fillVertices) &&
                      ReadIndices(c.in, s.fillTriangles, n(6), 3, fillVertices) &&
                      ReadWords(c.in, s.lineVertices, lineVertices, 2, "the stroke vertices") &&
                      ReadIndices(c.in, s.lineTriangles, n(8), 3, lineVertices) &&
                      ReadIndices(c.in, s.fillFringeEdges, n(9), 2, fillVertices) &&
                      ReadWords(c.in, s.fillFringeOffsets, n(10), 2, "the fill fringe offsets") &&
                      ReadIndices(c.in, s.lineFringeEdges, n(11), 2, lineVertices) &&
                      ReadWords(c.in, s.lineFringeOffsets, n(12), 2, "the stroke fringe offsets");
    // Mismatched arrays are dropped only after being read in full; skipping them would leave the
    // cursor in the wrong place.
    KeepPerVertex(s.vertexColours, 1, fillVertices);
    KeepPerVertex(s.fillFringeOffsets, 2, fillVertices);
    KeepPerVertex(s.lineFringeOffsets, 2, lineVertices);
    return read && c.in.Ok();
}

void ReadMatrix(Cursor& in, VectorMatrix out)
{
    float w[6];
    for (float& word : w) {
        word = in.F32("a matrix");
    }
    // The stored order is a, c, tx, b, d, ty, so the words can be passed on in the order they were
    // read.
    VectorMatrix_FromWords(out, w[0], w[1], w[2], w[3], w[4], w[5]);
}

void SkipUnused(Cursor& in)
{
    for (uint64_t k = 0; k < kUnusedStyleWords; ++k) {
        in.U32("a fill style");
    }
}

int32_t EntryOrNone(const LoadContext& c, int32_t entry)
{
    return entry >= 0 && entry < c.entryCount ? entry : -1;
}

void MakeGradientTexture(VectorFillStyle& style)
{
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = Sprite_GradientPixels(style, &width, &height);
    if (!pixels.empty()) {
        // The size is in bytes: 256 x 1 pixels give 1024 and 64 x 64 give 16384.
        style.texture = GR_Texture_Create(width, height, reinterpret_cast<const uint8_t*>(pixels.data()),
                                          static_cast<uint32_t>(pixels.size() * 4), kPixelFormat, kTextureFlags);
    }
}

bool ReadGradient(LoadContext& c, VectorFillStyle& style)
{
    style.gradientType = c.in.I32("a gradient");
    // The entry word exists in SVG data and in SWF data from version 8. Reading it for older SWF
    // data would shift the matrix and the stops by one word.
    style.textureEntry = c.svg || c.version >= kPagedBitmapsVersion ? EntryOrNone(c, c.in.I32("a gradient")) : -1;
    ReadMatrix(c.in, style.matrix);
    SkipUnused(c.in);
    const uint32_t stops = c.in.U32("a gradient");
    if (!c.in.Fits(stops, 2, "the gradient stops")) {
        return false;
    }
    style.stops.resize(stops);
    for (VectorGradientStop& stop : style.stops) {
        stop.ratio = c.in.I32("a gradient stop");
        stop.colour = c.in.U32("a gradient stop");
    }
    // SWF gradients get a texture baked from their stops, so the stops must be read first. SVG
    // gradients rely on the page entry instead.
    if (!c.svg) {
        MakeGradientTexture(style);
    }
    return c.in.Ok();
}

void ReadBitmapFill(LoadContext& c, VectorFillStyle& style)
{
    style.repeatMode = c.in.I32("a bitmap fill");
    style.bitmapId = c.in.I32("a bitmap fill");
    ReadMatrix(c.in, style.matrix);
    SkipUnused(c.in);
    style.bitmapItem = -1;
    if (c.items == nullptr) {
        return;
    }
    // Turns the bitmap's id into an index. The list holds just the items already loaded, so a
    // bitmap stored after the shape that uses it is not found and the index stays -1. With
    // duplicate ids the first one wins.
    for (size_t k = 0; k < c.items->size(); ++k) {
        if ((*c.items)[k] != nullptr && (*c.items)[k]->id == style.bitmapId) {
            style.bitmapItem = static_cast<int32_t>(k);
            return;
        }
    }
}

std::unique_ptr<VectorFillStyle> ReadFillStyle(LoadContext& c)
{
    const int32_t kind = c.in.I32("a fill style");
    // An unknown kind yields null after one word. ReadGroup stores the null as well, so the styles
    // after it keep their indices, and users of fillStyles must test for it.
    if (kind != VECTOR_FILL_SOLID && kind != VECTOR_FILL_GRADIENT && kind != VECTOR_FILL_BITMAP) {
        return nullptr;
    }
    auto style = std::make_unique<VectorFillStyle>();
    style->kind = kind;
    if (kind == VECTOR_FILL_SOLID) {
        style->colour = c.in.U32("a fill style");
    } else if (kind == VECTOR_FILL_GRADIENT) {
        ReadGradient(c, *style);
    } else {
        ReadBitmapFill(c, *style);
    }
    return style;
}

bool ReadGroup(LoadContext& c, VectorStyleGroup& group)
{
    const uint32_t fills = c.in.U32("a style group");
    const uint32_t lines = c.in.U32("a style group");
    const uint32_t subshapes = c.in.U32("a style group");
    if (!c.in.Fits(fills, 1, "the fill styles")) {
        return false;
    }
    // Testing the reader on each pass ends the loop at the first failure instead of running
    // through the remaining count on zeros.
    for (uint32_t k = 0; k < fills && c.in.Ok(); ++k) {
        group.fillStyles.push_back(ReadFillStyle(c));
    }
    // The subshape count is checked against the shortest header, nine words, so that data with
    // short headers passes too.
    if (!ReadWords(c.in, group.lineColours, lines, 1, "the line colours") ||
        !c.in.Fits(subshapes, kOldSubshapeWords, "the subshapes")) {
        return false;
    }
    group.subshapes.resize(subshapes);
    for (VectorSubshape& s : group.subshapes) {
        if (!ReadSubshape(c, s, group)) {
            return false;
        }
    }
    return c.in.Ok();
}

// The bounds and groups of a shape (after its leading words).
bool ReadShapeBody(LoadContext& c, VectorShape& shape)
{
    for (float& b : shape.bounds) {
        b = c.in.F32("a shape");
    }
    const uint32_t groups = c.in.U32("a shape");
    if (!c.in.Fits(groups, kLeastGroupWords, "the style groups")) {
        return false;
    }
    shape.groups.resize(groups);
    for (VectorStyleGroup& group : shape.groups) {
        if (!ReadGroup(c, group)) {
            return false;
        }
    }
    // Counted once, after the groups are complete. CachedMesh later uses the results to size its
    // buffer and to decide whether the shape may be cached.
    VectorShape_CountVertices(shape);
    return c.in.Ok();
}

bool ReadBitmapItem(LoadContext& c, SwfItem& item, const uint8_t* tables, uint32_t tablesSize)
{
    const int32_t format = c.in.I32("a bitmap");
    const int32_t width = c.in.I32("a bitmap");
    const int32_t height = c.in.I32("a bitmap");
    item.width = width;
    item.height = height;
    // From version 8 one word names the page entry that has the pixels; older data carries the
    // image itself after its block sizes.
    if (c.version >= kPagedBitmapsVersion) {
        item.textureEntry = EntryOrNone(c, c.in.I32("a bitmap"));
        return c.in.Ok();
    }
    SwfBitmapData data;
    uint64_t total = 0;
    // The sum is kept in 64 bits, so large 32-bit sizes cannot wrap to a small total that would
    // pass the range check.
    for (uint32_t& size : data.sizes) {
        size = c.in.U32("a bitmap");
        total += size;
    }
    const uint8_t* bytes = c.in.Bytes(total, "the bitmap data");
    if (bytes == nullptr) {
        return false;
    }
    uint64_t offset = 0;
    // The blocks lie back to back and are padded once as a whole. Sizes 10, 0 and 6 put the first
    // block at offset 0, leave the second null and put the third at 10.
    for (int k = 0; k < 3; ++k) {
        data.blocks[k] = data.sizes[k] != 0 ? bytes + offset : nullptr;
        offset += data.sizes[k];
    }
    data.jpegTables = tables;
    data.jpegTablesSize = tablesSize;
    Sprite_LoadSWFBitmap(item, format, width, height, data);
    return true;
}

bool ReadItems(LoadContext& c, CSprite& sprite, std::vector<SwfItem*>& items, const uint8_t* tables, uint32_t tablesSize)
{
    const uint32_t count = c.in.U32("the item count");
    if (!c.in.Fits(count, kLeastItemWords, "the items")) {
        return false;
    }
    // The array is zeroed and the count set before an item exists, so a load that stops halfway
    // leaves null slots, which Sprite_FreeVectorData skips.
    sprite.swfItems = new void*[count]();
    sprite.swfItemCount = static_cast<int32_t>(count);
    for (uint32_t k = 0; k < count; ++k) {
        auto* item = new SwfItem();
        // The sprite owns the item before its contents are read, so a failure below needs no
        // clean-up of its own.
        sprite.swfItems[k] = item;
        item->type = c.in.I32("an item");
        item->id = c.in.I32("an item");
        bool read = true;
        if (item->type == SWF_ITEM_SHAPE) {
            item->shape = std::make_unique<VectorShape>();
            read = ReadShapeBody(c, *item->shape);
        } else if (item->type == SWF_ITEM_BITMAP) {
            read = ReadBitmapItem(c, *item, tables, tablesSize);
        }
        // Added only after its own data is read. Positions in this list equal those in swfItems,
        // which is why a fill's bitmapItem can index swfItems when drawing.
        items.push_back(item);
        if (!read || !c.in.Ok()) {
            return false;
        }
    }
    return true;
}

void ReadBounds(Cursor& in, float* bounds, float scale)
{
    for (int k = 0; k < 4; ++k) {
        // The order is min x, max x, min y, max y. With kTwip as the scale a stored 2000 becomes
        // 100 pixels.
        bounds[k] = in.F32("bounds") * scale;
    }
}

void ReadObject(Cursor& in, SwfDisplayObject& o, const std::vector<SwfItem*>& items)
{
    int32_t w[kObjectWords];
    // All 25 words are taken, including the last three that go unused here, so the cursor ends at
    // the next object.
    for (int32_t& word : w) {
        word = in.I32("a display object");
    }
    o.kind = w[0];
    o.item = w[1];
    o.depth = w[2];
    o.clipDepth = w[3];
    // The stored multipliers and terms run bytes 2, 1, 0, 3.
    const int order[4] = {2, 1, 0, 3};
    // The order swaps entries 0 and 2: colourMultiply[0] comes from word 6 and colourMultiply[2]
    // from word 4.
    for (int k = 0; k < 4; ++k) {
        o.colourMultiply[k] = w[4 + order[k]];
        o.colourAdd[k] = w[8 + order[k]];
    }
    float f[kObjectWords];
    // Copying the bits gives a float view without breaking the aliasing rules. Only words 12 to 21
    // are used in this form.
    std::memcpy(f, w, sizeof f);
    for (int k = 0; k < 4; ++k) {
        o.bounds[k] = f[12 + k] * kTwip;
    }
    VectorMatrix_FromWords(o.matrix, f[16], f[17], f[18], f[19], f[20], f[21]);
    // An object naming no shape of the library is never drawn.
    const bool shape = o.item >= 0 && static_cast<size_t>(o.item) < items.size() && items[o.item] != nullptr &&
                       items[o.item]->type == SWF_ITEM_SHAPE;
    if (!shape) {
        o.kind = 0;
    }
}

// Held apart from the sprite, because the size is applied only after the masks are read and the
// box is set.
struct MaskHeader {
    uint32_t count = 0;
    int32_t width = 0;
    int32_t height = 0;
};

bool ReadTimeline(Cursor& in, CSprite& sprite, const std::vector<SwfItem*>& items, MaskHeader& masks)
{
    auto* timeline = new SwfTimeline();
    // Given to the sprite at once, so Sprite_FreeVectorData can delete it if a later read fails.
    sprite.swfTimeline = timeline;
    timeline->firstWord = in.U32("the timeline");
    const uint32_t frames = in.U32("the timeline");
    ReadBounds(in, timeline->bounds, kTwip);
    // The mask count and size sit in the timeline header, but the masks themselves follow the last
    // frame.
    masks.count = in.U32("the timeline");
    masks.width = in.I32("the timeline");
    masks.height = in.I32("the timeline");
    if (!in.Fits(frames, kFrameWords, "the frames")) {
        return false;
    }
    timeline->frames.resize(frames);
    for (SwfFrame& frame : timeline->frames) {
        const uint32_t objects = in.U32("a frame");
        ReadBounds(in, frame.bounds, kTwip);
        if (!in.Fits(objects, kObjectWords, "the display objects")) {
            return false;
        }
        frame.objects.resize(objects);
        for (SwfDisplayObject& o : frame.objects) {
            ReadObject(in, o, items);
        }
    }
    sprite.frameCount = static_cast<int32_t>(frames);
    return in.Ok();
}

// The packed masks, each a byte count and its bytes; unpacked once the box is known.
bool ReadMasks(Cursor& in, uint32_t count, std::vector<const uint8_t*>& streams, std::vector<uint32_t>& sizes)
{
    if (!in.Fits(count, 1, "the masks")) {
        return false;
    }
    for (uint32_t k = 0; k < count && in.Ok(); ++k) {
        // The streams point into the reader's bytes and are not copied, so those bytes must stay
        // valid until ApplyMasks has run.
        sizes.push_back(in.U32("a mask"));
        streams.push_back(in.Bytes(sizes.back(), "a mask"));
    }
    return in.Ok();
}

void SetRunTimeBox(CSprite& sprite, const float* bounds, int32_t xorigin, int32_t yorigin)
{
    // Called only for sprites that are not from the data file; the others keep the box and origin
    // they already have.
    sprite.bboxMode = 0;
    sprite.preload = 1;
    sprite.bbox[BOX_LEFT] = bounds[0];
    sprite.bbox[BOX_RIGHT] = bounds[1];
    sprite.bbox[BOX_TOP] = bounds[2];
    sprite.bbox[BOX_BOTTOM] = bounds[3];
    sprite.xorigin = xorigin;
    sprite.yorigin = yorigin;
}

// The largest distance from the sprite's origin to a corner of bounds (min x, max x, min y, max y).
double CornerDistance(const CSprite& sprite, const float* bounds)
{
    double most = 0.0;
    // The origin may lie anywhere, so all four corners are tried. Bounds 0, 100, 0, 50 with origin
    // (0, 0) give about 111.8, from the corner (100, 50).
    for (int xi : {0, 1}) {
        for (int yi : {2, 3}) {
            const double dx = static_cast<double>(bounds[xi]) - sprite.xorigin;
            const double dy = static_cast<double>(bounds[yi]) - sprite.yorigin;
            most = std::max(most, std::sqrt(dx * dx + dy * dy));
        }
    }
    return most;
}

void ApplyMasks(CSprite& sprite, const MaskHeader& m, const std::vector<const uint8_t*>& streams,
                const std::vector<uint32_t>& sizes, int32_t width, int32_t height)
{
    const bool runTime = sprite.fromDataFile == 0;
    if (m.count > 0) {
        // The mask size is stored first because UnpackMasks is passed no size of its own.
        sprite.width = m.width;
        sprite.height = m.height;
        if (runTime) {
            sprite.collisionKind = SPRITE_COLLISION_PRECISE;
        }
        sprite.UnpackMasks(streams.data(), sizes.data(), static_cast<int32_t>(m.count));
    } else {
        sprite.width = width;
        sprite.height = height;
        if (runTime) {
            sprite.collisionKind = SPRITE_COLLISION_RECTANGLE;
        }
    }
}

void FreeShape(VectorShape* shape)
{
    if (shape == nullptr) {
        return;
    }
    // The cache's meshes for the shape are released while the shape still exists.
    VectorCache_ReleaseShape(*shape);
    for (VectorStyleGroup& group : shape->groups) {
        for (const std::unique_ptr<VectorFillStyle>& style : group.fillStyles) {
            // Only a texture made for this style is freed; a page entry named by textureEntry is
            // left alone. Null styles stand for unknown kinds.
            if (style != nullptr && style->texture >= 0) {
                GR_Texture_Free(style->texture);
            }
        }
    }
    delete shape;
}

}  // namespace

void VectorMatrix_FromWords(VectorMatrix out, float a, float c, float tx, float b, float d, float ty)
{
    // The translation sits in elements 12 and 13, so x' = a*x + c*y + tx and y' = b*x + d*y + ty.
    // The words 2, 0, 5, 0, 2, 7 take the point (1, 1) to (7, 9).
    const float m[16] = {a, b, 0.0f, 0.0f, c, d, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, tx, ty, 0.0f, 1.0f};
    std::memcpy(out, m, sizeof m);
}

bool Sprite_LoadSWF(CSprite& sprite, DataReader& reader, uint64_t at, int32_t xorigin, int32_t yorigin,
                    int32_t entryCount)
{
    Cursor in(reader, at);
    const uint32_t header = in.U32("the header");
    const bool versioned = (header & kVersionFlag) != 0;
    const int32_t version = versioned ? in.I32("the version") : kOldestVersion;
    // The low 31 bits are the size of the JPEG tables in both layouts. A header of 0x80000010
    // means that a version word follows, then 16 bytes of tables.
    const uint32_t tablesSize = header & ~kVersionFlag;
    const uint8_t* tables = tablesSize > 0 ? in.Bytes(tablesSize, "the JPEG tables") : nullptr;
    LoadContext c{in, version, false, entryCount, nullptr};
    std::vector<SwfItem*> items;
    c.items = &items;
    MaskHeader masks;
    std::vector<const uint8_t*> streams;
    std::vector<uint32_t> sizes;
    // The order is that of the data, and the timeline needs the items loaded, since ReadObject
    // looks up the item each display object names.
    if (!in.Ok() || !ReadItems(c, sprite, items, tables, tablesSize) || !ReadTimeline(in, sprite, items, masks) ||
        !ReadMasks(in, masks.count, streams, sizes)) {
        return false;
    }
    const auto* timeline = static_cast<const SwfTimeline*>(sprite.swfTimeline);
    if (sprite.fromDataFile == 0) {
        SetRunTimeBox(sprite, timeline->bounds, xorigin, yorigin);
    }
    // Without masks the size is the right and bottom edge of the timeline's bounds, truncated: an
    // edge at 99.7 gives 99.
    ApplyMasks(sprite, masks, streams, sizes, Real_ToInt32Truncated(timeline->bounds[1]),
               Real_ToInt32Truncated(timeline->bounds[3]));
    sprite.transparent = 1;
    // The radius is taken from the sprite's own box, which for a data-file sprite is the one it
    // came with and not the timeline's bounds.
    const float box[4] = {sprite.bbox[BOX_LEFT], sprite.bbox[BOX_RIGHT], sprite.bbox[BOX_TOP], sprite.bbox[BOX_BOTTOM]};
    // Truncated, not rounded up as bitmap sprites are.
    sprite.boundingRadius = Real_ToInt32Truncated(CornerDistance(sprite, box));
    return true;
}

bool Sprite_LoadSVG(CSprite& sprite, DataReader& reader, uint64_t at, int32_t xorigin, int32_t yorigin,
                    uint32_t version, int32_t entryCount)
{
    Cursor in(reader, at);
    uint32_t frames = 1, shapes = 1;
    // Older data has no map, so its one frame shows shape 0.
    std::vector<int32_t> map(1, 0);
    if (version >= kSvgFramesVersion) {
        frames = in.U32("the frame count");
        ReadWords(in, map, frames, 1, "the frame map");
        shapes = in.U32("the shape count");
    }
    // One word more than the least shape, because each SVG shape begins with a word that is read
    // and dropped in the loop below.
    if (!in.Fits(shapes, kLeastShapeWords + 1, "the shapes")) {
        return false;
    }
    sprite.frameCount = static_cast<int32_t>(frames);
    // The map gives the shape index for a frame, so several frames can share one shape.
    sprite.svgFrameMap = new int32_t[map.size() + 1]();
    std::copy(map.begin(), map.end(), sprite.svgFrameMap);
    sprite.svgFrames = new void*[shapes]();
    sprite.svgShapeCount = static_cast<int32_t>(shapes);
    LoadContext c{in, static_cast<int32_t>(version), true, entryCount, nullptr};
    // The box starts inverted, so the first shape's bounds replace all four values.
    float unionBounds[4] = {INFINITY, -INFINITY, INFINITY, -INFINITY};
    int32_t width = 0, height = 0;
    for (uint32_t k = 0; k < shapes; ++k) {
        auto* shape = new VectorShape();
        sprite.svgFrames[k] = shape;
        in.U32("a shape");
        if (!ReadShapeBody(c, *shape)) {
            return false;
        }
        const float* b = shape->bounds;
        unionBounds[0] = std::min(unionBounds[0], b[0]);
        unionBounds[1] = std::max(unionBounds[1], b[1]);
        unionBounds[2] = std::min(unionBounds[2], b[2]);
        unionBounds[3] = std::max(unionBounds[3], b[3]);
        // The size is the largest of the single shapes, not the extent of the union: shapes
        // spanning 0 to 10 and 20 to 30 give a width of 10, while the union runs from 0 to 30.
        width = std::max(width, Real_ToInt32Truncated(static_cast<double>(b[1]) - b[0]));
        height = std::max(height, Real_ToInt32Truncated(static_cast<double>(b[3]) - b[2]));
    }
    for (int32_t entry : map) {
        // Each frame must name an existing shape, so this test can run only once the shape count
        // is known.
        if (entry < 0 || static_cast<uint32_t>(entry) >= shapes) {
            return in.Fail("the frame map");
        }
    }
    MaskHeader masks;
    masks.count = in.U32("the masks");
    masks.width = in.I32("the masks");
    masks.height = in.I32("the masks");
    std::vector<const uint8_t*> streams;
    std::vector<uint32_t> sizes;
    if (!ReadMasks(in, masks.count, streams, sizes)) {
        return false;
    }
    if (sprite.fromDataFile == 0) {
        SetRunTimeBox(sprite, unionBounds, xorigin, yorigin);
    }
    ApplyMasks(sprite, masks, streams, sizes, width, height);
    sprite.transparent = 1;
    int32_t radius = 0;
    for (uint32_t k = 0; k < shapes; ++k) {
        // Each distance is rounded up, where SWF data truncates: 111.8 gives 112 here and 111
        // there.
        const double d = std::ceil(CornerDistance(sprite, static_cast<VectorShape*>(sprite.svgFrames[k])->bounds));
        radius = std::max(radius, Real_ToInt32Truncated(d));
    }
    sprite.boundingRadius = radius;
    return true;
}

void VectorShape_CountVertices(VectorShape& shape)
{
    int64_t triangles = 0, fringe = 0;
    shape.noCache = 0;
    for (const VectorStyleGroup& group : shape.groups) {
        for (const VectorSubshape& s : group.subshapes) {
            const VectorFillStyle* style =
                s.fillStyle >= 0 && static_cast<size_t>(s.fillStyle) < group.fillStyles.size()
                    ? group.fillStyles[static_cast<size_t>(s.fillStyle)].get()
                    : nullptr;
            if (style != nullptr && !s.fillTriangles.empty()) {
                triangles += static_cast<int64_t>(s.fillTriangles.size() / 3);
                // A fringe edge becomes two triangles, as EmitMesh writes it. Two fill triangles
                // with four fringe edges give 3 * 2 = 6 vertices plain and 3 * (2 + 8) = 30 with
                // anti-aliasing.
                fringe += 2 * static_cast<int64_t>(s.fillFringeEdges.size() / 2);
                // These fills need their own texture and sampler mode, which a single cached mesh
                // cannot switch between. One such subshape keeps the whole shape out of the cache.
                if (style->kind == VECTOR_FILL_BITMAP ||
                    (style->kind == VECTOR_FILL_GRADIENT && s.vertexColours.empty())) {
                    shape.noCache = 1;
                }
            }
            if (s.lineStyle >= 0 && !s.lineTriangles.empty()) {
                triangles += static_cast<int64_t>(s.lineTriangles.size() / 3);
                fringe += 2 * static_cast<int64_t>(s.lineFringeEdges.size() / 2);
            }
        }
    }
    // Only a payload of gigabytes could pass the limit: such a shape counts as the largest.
    shape.vertexCount = static_cast<int32_t>(std::min<int64_t>(3 * triangles, INT32_MAX));
    shape.vertexCountAA = static_cast<int32_t>(std::min<int64_t>(3 * (triangles + fringe), INT32_MAX));
}

void Sprite_FreeVectorData(CSprite& sprite)
{
    for (int32_t k = 0; k < sprite.swfItemCount; ++k) {
        auto* item = static_cast<SwfItem*>(sprite.swfItems[k]);
        if (item == nullptr) {
            continue;
        }
        // release() passes ownership to FreeShape, which deletes the shape; otherwise the item's
        // unique_ptr would delete it a second time.
        FreeShape(item->shape.release());
        if (item->texture >= 0) {
            GR_Texture_Free(item->texture);
        }
        delete item;
    }
    delete[] sprite.swfItems;
    // Pointers and counts are reset as each part goes, so a second call finds nothing to free.
    sprite.swfItems = nullptr;
    sprite.swfItemCount = 0;
    delete static_cast<SwfTimeline*>(sprite.swfTimeline);
    sprite.swfTimeline = nullptr;
    for (int32_t k = 0; k < sprite.svgShapeCount; ++k) {
        // The slot may be null after a load that stopped early, which FreeShape accepts.
        FreeShape(static_cast<VectorShape*>(sprite.svgFrames[k]));
    }
    delete[] sprite.svgFrames;
    sprite.svgFrames = nullptr;
    sprite.svgShapeCount = 0;
    delete[] sprite.svgFrameMap;
    sprite.svgFrameMap = nullptr;
}
