// A user shader stage's blob in its parsed form: constant buffers, uniforms, samplers, vertex inputs and byte code (plain C++, shared with the data-file writer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One stage's blob, parsed: its tables with their names, and its byte code.
struct ShaderBlobInfo {
    struct ConstantBuffer {
        std::string name;
        uint32_t reg;
        uint32_t size;
    };
    struct Uniform {
        std::string name;
        uint32_t buffer;  // within this blob
        uint32_t offset;
        uint32_t size;
        uint32_t type;
        uint32_t columns;
        uint32_t rows;
        uint32_t elements;
    };
    struct Sampler {
        std::string name;
        uint32_t reg;
    };
    struct Input {
        std::string semantic;
        uint32_t index;
    };
    std::vector<ConstantBuffer> buffers;
    std::vector<Uniform> uniforms;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
    std::vector<uint8_t> byteCode;
};
