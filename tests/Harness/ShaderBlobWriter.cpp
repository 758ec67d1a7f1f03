// Test shader writer: D3DCompile, the blob layout with its tables, and SHDR entries laid out in one image.
#include "Harness/ShaderBlobWriter.h"

#include "Harness/DataFileWriter.h"

#include <d3dcompiler.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compiles HLSL to byte code and lays named shader entries out in one byte image. The image only
// grows: Append and AppendText return the offset where their bytes landed, and Put later writes
// that offset into a word reserved earlier. All references are therefore offsets from the start of
// the image, which stay right when the vector reallocates.
void Put(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    std::memcpy(out.data() + at, &value, 4);
}

size_t Append(std::vector<uint8_t>& out, const void* bytes, size_t length)
{
    const size_t at = out.size();
    out.insert(out.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    return at;
}

// The extra byte copied is the terminating zero, so "ab" takes three bytes and the next item may
// start unaligned.
size_t AppendText(std::vector<uint8_t>& out, const std::string& text)
{
    return Append(out, text.c_str(), text.size() + 1);
}

void Align(std::vector<uint8_t>& out)
{
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

}  // namespace

std::vector<uint8_t> ShaderTest_Compile(const char* source, const char* entry, const char* profile)
{
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT hr = D3DCompile(source, std::strlen(source), "test", nullptr, nullptr, entry, profile, 0, 0, &code, &errors);
    std::vector<uint8_t> bytes;
    if (SUCCEEDED(hr) && code != nullptr) {
        const auto* p = static_cast<const uint8_t*>(code->GetBufferPointer());
        bytes.assign(p, p + code->GetBufferSize());
    }
    // An expectation does not return, so both blobs are still released below and a failed compile
    // hands back an empty vector. The message must be read before errors is released.
    EXPECT_TRUE(SUCCEEDED(hr)) << (errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    if (code != nullptr) code->Release();
    if (errors != nullptr) errors->Release();
    return bytes;
}

std::vector<uint8_t> ShaderTest_Blob(const TestShaderBlob& blob)
{
    return DataFile_ShaderBlobBytes(blob);
}

std::vector<uint8_t> ShaderTest_Image(const std::vector<TestShaderEntry>& entries, uint32_t* payload, uint32_t* length)
{
    // A leading word keeps every reference away from offset 0 (which means "absent").
    std::vector<uint8_t> image(4, 0);
    *payload = static_cast<uint32_t>(image.size());
    // Reserves the count word and one word per slot. With two entries the payload starts at 4, is
    // 12 bytes long, and the first text lands at 16.
    image.resize(image.size() + 4 + entries.size() * 4);
    Put(image, *payload, static_cast<uint32_t>(entries.size()));
    *length = static_cast<uint32_t>(4 + entries.size() * 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        const TestShaderEntry& e = entries[i];
        if (e.name.empty()) {
            // The slot's word keeps the zero from the resize, so the entry is absent but still
            // counted.
            continue;
        }
        const uint32_t name = static_cast<uint32_t>(AppendText(image, e.name));
        std::vector<uint32_t> refs;
        for (const auto& attribute : e.attributes) refs.push_back(static_cast<uint32_t>(AppendText(image, attribute)));
        Align(image);
        const uint32_t vertex = e.vertex.empty() ? 0 : static_cast<uint32_t>(Append(image, e.vertex.data(), e.vertex.size()));
        Align(image);
        const uint32_t pixel = e.pixel.empty() ? 0 : static_cast<uint32_t>(Append(image, e.pixel.data(), e.pixel.size()));
        Align(image);
        const size_t entry = image.size();
        // Eleven fixed words, then one per attribute: two attributes make 52 bytes. Words 2 to 7
        // are not written below and stay zero.
        image.resize(image.size() + (11 + refs.size()) * 4, 0);
        Put(image, entry, name);
        Put(image, entry + 4, static_cast<uint32_t>(e.type));
        Put(image, entry + 4 * 8, vertex);
        Put(image, entry + 4 * 9, pixel);
        Put(image, entry + 4 * 10, static_cast<uint32_t>(refs.size()));
        for (size_t r = 0; r < refs.size(); ++r) Put(image, entry + 44 + r * 4, refs[r]);
        Put(image, *payload + 4 + i * 4, static_cast<uint32_t>(entry));
    }
    return image;
}
