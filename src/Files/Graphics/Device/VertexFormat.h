// Vertex formats: element lists with offsets and usages, kept in a fixed hash table by id.
#pragma once

#include <dxgiformat.h>

#include <cstdint>

// Bit 24 marks a format id wherever a plain vertex size may also stand.
constexpr uint32_t kVertexFormatIdBase = 0x1000000;
// Reference type of formats seen by scripts.
constexpr uint32_t kRefVertexFormat = 0x8000003;
// At most 32 elements: each takes one bit of a 32-bit word.
constexpr int32_t kVertexFormatMaxElements = 32;

// Element usages the built-ins use.
constexpr uint32_t kUsagePosition = 1;
constexpr uint32_t kUsageColour = 2;
constexpr uint32_t kUsageNormal = 3;
constexpr uint32_t kUsageTexcoord = 4;

struct VertexElement {
    uint32_t offset;
    uint32_t type;
    uint32_t usage;
    uint32_t bit;
};

// One input element for the device: the usage stands in for the semantic name until a layout is made.
struct VertexInputElement {
    uint32_t usage;
    uint32_t semanticIndex;
    DXGI_FORMAT format;
    uint32_t offset;
};

struct VertexFormat {
    uint32_t id = 0;
    int32_t elementCount = 0;
    VertexElement* elements = nullptr;
    VertexInputElement* inputElements = nullptr;
    uint32_t elementBits = 0;
    uint32_t stride = 0;
    uint32_t usageMask = 0;
};

VertexFormat* VertexFormat_Find(uint32_t id);
void VertexFormat_AddElement(VertexFormat* format, uint32_t type, uint32_t usage, uint32_t bit);
bool VertexFormat_Compare(const VertexFormat* a, const VertexFormat* b);
uint32_t VertexFormat_GetTypeSize(uint32_t type);
uint32_t VertexFormat_GetTypeComponents(uint32_t type);
uint32_t VertexFormat_GetComponentSize(uint32_t type);
void VertexFormat_FreeAll();
// Adds a finished format to the table under the next id; returns the id.
uint32_t VertexFormat_Insert(VertexFormat* format);
// Removes and frees a format (flushing the batch first); unknown ids do nothing.
void VertexFormat_Delete(uint32_t id);

void VertexFormat_BuildInputElements(VertexFormat* format);
void VertexFormat_FreeInputElements(VertexFormat* format);

// The one format a script builds at a time (vertex_format_begin to vertex_format_end) and the element
// bit its next element takes (0 once all 32 are taken).
struct VertexFormatBuilder {
    VertexFormat* open = nullptr;
    uint32_t nextBit = 0;
};

// The builder the vertex-format built-ins fill; it sits with the table so the table's reset empties it.
VertexFormatBuilder& VertexFormat_Builder();
// Forgets the format under construction (tests).
void VertexFormat_ResetBuilderForTest();

// Empties the table, the builder and the id counter (tests).
void VertexFormat_ResetForTest();
