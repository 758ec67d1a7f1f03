// TextLines: the lines of a text cut by the line breakers, over their owned buffer of decoded characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TextLines {
public:
    struct Line {
        size_t start = 0;  // into the buffer; the line ends at a 0
        float x = 0.0f;  // offset within the box (layout's alignment)
        float y = 0.0f;  // top within the text (layout)
        float gap = 0.0f;  // extra width after each space when justified
        float width = 0.0f;  // as measured by the layout
        bool last = false;  // ends its paragraph
        int32_t words = 0;  // words on the line (layout with wrapping)
    };

    void Clear()
    {
        buffer.clear();
        lines.clear();
    }
    size_t Count() const { return lines.size(); }
    const uint32_t* Text(size_t k) const { return buffer.data() + lines[k].start; }

    std::vector<uint32_t> buffer;
    std::vector<Line> lines;
};
