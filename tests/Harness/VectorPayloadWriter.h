// Vector sprite data for tests: SWF and SVG shape data as words, for SPRT kind 1 and 3 payloads and ".kvs" files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A subshape; the counts come from the arrays. Indices are written as given.
struct VectorSubshapeWords {
    int32_t styleWord = 0;
    int32_t fill = -1;
    int32_t line = -1;
    std::vector<float> fillVertices;  // x, y
    std::vector<uint32_t> colours;
    std::vector<uint32_t> edges;  // pairs
    std::vector<uint32_t> fillTriangles;
    std::vector<float> lineVertices;
    std::vector<uint32_t> lineTriangles;
    std::vector<uint32_t> fillFringe;  // pairs
    std::vector<float> fillOffsets;    // x, y
    std::vector<uint32_t> lineFringe;
    std::vector<float> lineOffsets;
};

// Kind 1 colour; 2 gradient (type, entry, matrix, stops); 3 bitmap (repeat, id, matrix); others alone.
struct VectorFillWords {
    uint32_t kind = 1;
    uint32_t colour = 0;
    int32_t gradientType = 0;
    int32_t entry = -1;
    float matrix[6] = {1, 0, 0, 0, 1, 0};  // a, c, tx, b, d, ty
    std::vector<std::pair<int32_t, uint32_t>> stops;
    int32_t repeat = 0;
    int32_t bitmapId = 0;
};

struct VectorGroupWords {
    std::vector<VectorFillWords> fills;
    std::vector<uint32_t> lines;
    std::vector<VectorSubshapeWords> subshapes;
};

struct VectorShapeWords {
    float bounds[4] = {};  // min x, max x, min y, max y
    std::vector<VectorGroupWords> groups;
};

// Type 1 shape, 2 bitmap (paged from version 8: entry; else the three blocks), others empty.
struct SwfItemWords {
    int32_t type = 1;
    int32_t id = 0;
    VectorShapeWords shape;
    int32_t format = 6;
    int32_t width = 0;
    int32_t height = 0;
    int32_t entry = -1;
    std::vector<uint8_t> blocks[3];
};

// The 25 words of a display object, as stored.
struct SwfObjectWords {
    uint32_t words[25] = {};
};

struct SwfFrameWords {
    float bounds[4] = {};  // twips
    std::vector<SwfObjectWords> objects;
};

// versioned: header with the top bit set and the version after it; else version 4.
struct SwfWords {
    bool versioned = true;
    int32_t version = 9;
    std::vector<uint8_t> jpegTables;
    std::vector<SwfItemWords> items;
    uint32_t firstWord = 0;
    float bounds[4] = {};  // twips
    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks;
    std::vector<SwfFrameWords> frames;
};

// version below 4: one shape, no frame map.
struct SvgWords {
    std::vector<int32_t> frameMap;
    std::vector<VectorShapeWords> shapes;
    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks;
};

std::vector<uint32_t> VectorWriter_Swf(const SwfWords& swf);
std::vector<uint32_t> VectorWriter_Svg(const SvgWords& svg, uint32_t version);
// A SPRT payload: the version, the entry count (0) when the version has entries, then data.
std::vector<uint32_t> VectorWriter_SwfPayload(uint32_t version, const std::vector<uint32_t>& data);
std::vector<uint32_t> VectorWriter_SvgPayload(uint32_t version, const std::vector<uint32_t>& data);
std::vector<uint8_t> VectorWriter_Bytes(const std::vector<uint32_t>& words);
// A display object placing item with an identity matrix and colour multipliers of 256.
SwfObjectWords VectorWriter_Object(int32_t item, int32_t depth, int32_t clipDepth = 0);
// A filled square [x0, x1] x [y0, y1] of one solid colour as one group of two triangles.
VectorShapeWords VectorWriter_Square(float x0, float y0, float x1, float y1, uint32_t colour);
