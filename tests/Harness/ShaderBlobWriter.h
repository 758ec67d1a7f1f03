// Test writer of user shaders: HLSL compiled with D3DCompile, wrapped in the engine's blob format, and SHDR chunks around them.
#pragma once

#include "Files/Graphics_API/DirectX11/ShaderM.h"

#include <cstdint>
#include <string>
#include <vector>

// A test blob is the parsed form the renderer reads back.
using TestShaderBlob = ShaderBlobInfo;

// Compiles HLSL for a profile ("vs_4_0", "ps_4_0"); the test fails on a compile error.
std::vector<uint8_t> ShaderTest_Compile(const char* source, const char* entry, const char* profile);
// The blob bytes: header, tables, names and byte code.
std::vector<uint8_t> ShaderTest_Blob(const TestShaderBlob& blob);

// One entry of a test SHDR chunk: a name, the type, and the Direct3D 11 pair (an empty vector is an
// absent reference; text stands in for a blob as the message of a failed compile).
struct TestShaderEntry {
    std::string name;
    int32_t type = 1;
    std::vector<uint8_t> vertex;
    std::vector<uint8_t> pixel;
    std::vector<std::string> attributes;
};

// A data image holding an SHDR chunk of the entries (slots in order, empty names mean an empty slot):
// the chunk payload starts at *payload and is *length bytes long.
std::vector<uint8_t> ShaderTest_Image(const std::vector<TestShaderEntry>& entries, uint32_t* payload, uint32_t* length);
