// Vector sprite data for tests: SWF and SVG shape data as words, for SPRT kind 1 and 3 payloads and ".kvs" files.
#include "Harness/VectorPayloadWriter.h"

#include <cstring>
#include <type_traits>

namespace {

// Flattens shape, bitmap, frame and mask structures into a stream of 32-bit words.
// VectorWriter_Swf and VectorWriter_Svg each fill a local Words through the shared Shape and Masks
// helpers, with the version choosing which optional words appear. The payload functions then put a
// version header before that data, and VectorWriter_Bytes turns words into bytes.
// VectorWriter_Object and VectorWriter_Square build simple input for the writers. This flag marks
// the first word of versioned SWF data.
constexpr uint32_t kVersionFlag = 0x80000000u;

class Words {
public:
    Words& U(uint32_t v)
    {
        m_out.push_back(v);
        return *this;
    }
    Words& I(int32_t v) { return U(static_cast<uint32_t>(v)); }
    Words& F(float v)
    {
        uint32_t w = 0;
        // Copies the bit pattern instead of converting the value: 1.0f is written as 0x3F800000.
        std::memcpy(&w, &v, 4);
        return U(w);
    }
    template <class T>
    Words& All(const std::vector<T>& values)
    {
        for (const T& v : values) {
            if constexpr (std::is_same_v<T, float>) {
                F(v);
            } else {
                // Each element takes a whole word, however narrow its type, whereas Bytes packs
                // four to a word.
                U(static_cast<uint32_t>(v));
            }
        }
        return *this;
    }
    // Bytes padded to a word.
    Words& Bytes(const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> padded = bytes;
        // Rounds up to whole words: five bytes become eight, and an empty vector stays empty.
        padded.resize((padded.size() + 3) / 4 * 4, 0);
        for (size_t k = 0; k < padded.size(); k += 4) {
            uint32_t w = 0;
            std::memcpy(&w, padded.data() + k, 4);
            U(w);
        }
        return *this;
    }
    std::vector<uint32_t> m_out;
};

uint32_t Count(size_t n) { return static_cast<uint32_t>(n); }

void Subshape(Words& w, const VectorSubshapeWords& s, int headerWords)
{
    // The counts are of elements, not stored numbers: eight vertex floats count as 4 vertices and
    // six indices as 2 triangles.
    const uint32_t header[13] = {static_cast<uint32_t>(s.styleWord), static_cast<uint32_t>(s.fill),
                                 static_cast<uint32_t>(s.line), Count(s.fillVertices.size() / 2),
                                 Count(s.colours.size()), Count(s.edges.size() / 2), Count(s.fillTriangles.size() / 3),
                                 Count(s.lineVertices.size() / 2), Count(s.lineTriangles.size() / 3),
                                 Count(s.fillFringe.size() / 2), Count(s.fillOffsets.size() / 2),
                                 Count(s.lineFringe.size() / 2), Count(s.lineOffsets.size() / 2)};
    // headerWords may be at most 13. Nine leaves out the last four counts, eleven only the line
    // fringe and line offsets.
    for (int k = 0; k < headerWords; ++k) {
        w.U(header[k]);
    }
    w.All(s.fillVertices).All(s.colours).All(s.edges).All(s.fillTriangles).All(s.lineVertices).All(s.lineTriangles);
    // These limits match the header length, so an array is written only when its count was.
    if (headerWords > 9) {
        w.All(s.fillFringe).All(s.fillOffsets);
    }
    if (headerWords > 11) {
        w.All(s.lineFringe).All(s.lineOffsets);
    }
}

void Matrix(Words& w, const float* m)
{
    for (int k = 0; k < 6; ++k) {
        w.F(m[k]);
    }
}

// A kind other than 1, 2 or 3 writes its kind word and nothing more. entryWord adds one word to
// kind 2 alone, between the gradient type and the matrix.
void Fill(Words& w, const VectorFillWords& f, bool entryWord)
{
    w.U(f.kind);
    if (f.kind == 1) {
        w.U(f.colour);
    } else if (f.kind == 2) {
        w.I(f.gradientType);
        if (entryWord) {
            w.I(f.entry);
        }
        Matrix(w, f.matrix);
        w.U(0).U(0).U(0).U(Count(f.stops.size()));
        for (const auto& stop : f.stops) {
            w.I(stop.first).U(stop.second);
        }
    } else if (f.kind == 3) {
        w.I(f.repeat).I(f.bitmapId);
        Matrix(w, f.matrix);
        w.U(0).U(0).U(0);
    }
}

void Shape(Words& w, const VectorShapeWords& s, int headerWords, bool entryWord)
{
    for (float b : s.bounds) {
        w.F(b);
    }
    w.U(Count(s.groups.size()));
    for (const VectorGroupWords& g : s.groups) {
        // All three counts come before the fills, lines and subshapes they describe.
        w.U(Count(g.fills.size())).U(Count(g.lines.size())).U(Count(g.subshapes.size()));
        for (const VectorFillWords& f : g.fills) {
            Fill(w, f, entryWord);
        }
        w.All(g.lines);
        for (const VectorSubshapeWords& sub : g.subshapes) {
            Subshape(w, sub, headerWords);
        }
    }
}

void Masks(Words& w, const std::vector<std::vector<uint8_t>>& masks)
{
    for (const std::vector<uint8_t>& mask : masks) {
        // The length is the count before padding: a five-byte mask gives the word 5 and then two
        // words of data.
        w.U(Count(mask.size())).Bytes(mask);
    }
}

}  // namespace

std::vector<uint32_t> VectorWriter_Swf(const SwfWords& swf)
{
    Words w;
    // Data without a version follows the rules of version 4: nine header words and no entry words.
    const int32_t version = swf.versioned ? swf.version : 4;
    if (swf.versioned) {
        // The low bits carry the table's length in bytes, so five bytes give 0x80000005. The
        // unversioned branch does not write the tables at all.
        w.U(kVersionFlag | Count(swf.jpegTables.size())).I(swf.version).Bytes(swf.jpegTables);
    } else {
        w.U(0);
    }
    const int headerWords = version < 5 ? 9 : version == 5 ? 11 : 13;
    w.U(Count(swf.items.size()));
    for (const SwfItemWords& item : swf.items) {
        w.I(item.type).I(item.id);
        if (item.type == 1) {
            Shape(w, item.shape, headerWords, version >= 8);
        } else if (item.type == 2) {
            w.I(item.format).I(item.width).I(item.height);
            if (version >= 8) {
                w.I(item.entry);
            } else {
                // All block lengths come first, then the blocks joined and padded once. Lengths 3
                // and 6 give those two words and nine bytes padded to twelve. The number of blocks
                // is not written.
                std::vector<uint8_t> joined;
                for (const std::vector<uint8_t>& block : item.blocks) {
                    w.U(Count(block.size()));
                    joined.insert(joined.end(), block.begin(), block.end());
                }
                w.Bytes(joined);
            }
        }
    }
    w.U(swf.firstWord).U(Count(swf.frames.size()));
    for (float b : swf.bounds) {
        w.F(b);
    }
    // Only the mask count and size stand here; the mask data follows after all the frames.
    w.U(Count(swf.masks.size())).I(swf.maskWidth).I(swf.maskHeight);
    for (const SwfFrameWords& frame : swf.frames) {
        w.U(Count(frame.objects.size()));
        for (float b : frame.bounds) {
            w.F(b);
        }
        for (const SwfObjectWords& o : frame.objects) {
            for (uint32_t word : o.words) {
                w.U(word);
            }
        }
    }
    Masks(w, swf.masks);
    return w.m_out;
}

std::vector<uint32_t> VectorWriter_Svg(const SvgWords& svg, uint32_t version)
{
    Words w;
    // Below version 4 neither the frame map nor the number of shapes is in the data.
    if (version >= 4) {
        w.U(Count(svg.frameMap.size())).All(svg.frameMap).U(Count(svg.shapes.size()));
    }
    for (const VectorShapeWords& shape : svg.shapes) {
        w.U(0);
        // Shapes here have the full 13 header words and the entry word at every version.
        Shape(w, shape, 13, true);
    }
    w.U(Count(svg.masks.size())).I(svg.maskWidth).I(svg.maskHeight);
    Masks(w, svg.masks);
    return w.m_out;
}

std::vector<uint32_t> VectorWriter_SwfPayload(uint32_t version, const std::vector<uint32_t>& data)
{
    std::vector<uint32_t> out = {version};
    // The extra zero word starts at version 8 here, but at version 1 in the SVG payload.
    if (version >= 8) {
        out.push_back(0);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint32_t> VectorWriter_SvgPayload(uint32_t version, const std::vector<uint32_t>& data)
{
    std::vector<uint32_t> out = {version};
    if (version >= 1) {
        out.push_back(0);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> VectorWriter_Bytes(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> out(words.size() * 4);
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (!words.empty()) {
        std::memcpy(out.data(), words.data(), out.size());
    }
    return out;
}

SwfObjectWords VectorWriter_Object(int32_t item, int32_t depth, int32_t clipDepth)
{
    SwfObjectWords o;
    o.words[0] = 1;
    o.words[1] = static_cast<uint32_t>(item);
    o.words[2] = static_cast<uint32_t>(depth);
    o.words[3] = static_cast<uint32_t>(clipDepth);
    for (int k = 4; k < 8; ++k) {
        o.words[k] = 256;
    }
    const float matrix[6] = {1, 0, 0, 0, 1, 0};
    // The six floats of an identity matrix go in bit for bit, starting at word 16.
    std::memcpy(&o.words[16], matrix, sizeof matrix);
    return o;
}

VectorShapeWords VectorWriter_Square(float x0, float y0, float x1, float y1, uint32_t colour)
{
    VectorShapeWords shape;
    // Bounds run x0, x1, y0, y1, unlike the corner pairs below.
    shape.bounds[0] = x0;
    shape.bounds[1] = x1;
    shape.bounds[2] = y0;
    shape.bounds[3] = y1;
    VectorGroupWords group;
    VectorFillWords fill;
    // The kind stays at its default, and Fill writes this colour only for kind 1.
    fill.colour = colour;
    group.fills.push_back(fill);
    VectorSubshapeWords sub;
    sub.fill = 0;
    sub.fillVertices = {x0, y0, x1, y0, x1, y1, x0, y1};
    // Two triangles sharing the diagonal from (x0, y0) to (x1, y1).
    sub.fillTriangles = {0, 1, 2, 0, 2, 3};
    group.subshapes.push_back(sub);
    shape.groups.push_back(group);
    return shape;
}
