// User shader programs: blob parsing, device shaders and constant buffers, uniform writes, uploads and input layouts.
#include "Files/Graphics_API/DirectX11/ShaderM.h"

#include <algorithm>
#include <cstring>

#include "Files/Graphics/Device/VertexFormat.h"
#include "Files/Graphics_API/DirectX11/D3DCheck.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Shader/CShader.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

// Turns a pair of shader blobs into a program that can draw. GR_Shader_Create parses both blobs,
// makes the device shaders and constant buffers, and builds the uniform, sampler and input tables;
// the index in g_Programs is the handle callers keep. Uniform setters write only to a buffer's
// memory copy and mark it dirty. At draw time GR_Shader_ApplyCurrent binds the shaders, uploads
// dirty buffers and finds an input layout for the vertex format. Parsed blobs and memory copies
// outlive the device objects, so GR_Shader_RecreateAll can rebuild those under the same handles.
#define CHECK_HR(hr, text) GR_D3D_CheckHResult((hr), (text), kUnitShaders, __LINE__)

namespace {

constexpr const char* kUnitShaders = "Files/Graphics_API/DirectX11/ShaderM";
// Blob header words and table entry sizes (in words).
constexpr uint32_t kHeaderWords = 13;
// The parser reads words 0, 1 and 4 of a buffer entry; the full size still sets the step from one
// entry to the next.
constexpr uint32_t kBufferEntryWords = 5;
constexpr uint32_t kUniformEntryWords = 8;
constexpr uint32_t kSamplerEntryWords = 3;
constexpr uint32_t kInputEntryWords = 5;
// Constant buffers the device accepts per stage: registers 0..13 (14 slots), at most 64 KiB each.
constexpr uint32_t kMaxBufferRegister = 13;
constexpr uint32_t kMaxBufferBytes = 65536;
// Direct3D 11 requires constant buffer sizes to be a multiple of 16 bytes.
constexpr uint32_t kBufferAlignment = 16;
// Sampler registers: the base-texture stage indexes 8-entry tables.
constexpr uint32_t kMaxSamplerRegister = 7;
// A 16-byte register.
constexpr uint64_t kRegisterBytes = 16;
// Bit of a vertex format id (else the format is a raw stride).
constexpr uint32_t kFormatIdBit = 0x1000000;

// One constant buffer of one stage: a memory copy that uniform writes change, and a device buffer
// refreshed from it when dirty.
struct ConstantBufferRecord {
    uint32_t reg = 0;
    // Rounded up to 16 bytes, and 0 for an unusable buffer.
    uint32_t size = 0;
    uint32_t stage = 0;  // 0 vertex, 1 pixel
    // Holds size bytes, zero at first. It is kept across a device rebuild, so uniform values need
    // not be set again.
    std::vector<uint8_t> cpu;
    ID3D11Buffer* device = nullptr;
    bool dirty = true;
    bool usable = true;  // a buffer dropped at creation keeps its place in the list
};

// Where a uniform lives. BuildTables admits a record only if offset + size fits its buffer, and
// the write functions rely on that.
struct UniformRecord {
    std::string name;
    int32_t buffer = 0;  // in the program's combined list
    uint32_t offset = 0;
    uint32_t size = 4;
    uint32_t type = SHADER_UNIFORM_FLOAT;
    uint32_t columns = 1;
    uint32_t rows = 1;
    uint32_t elements = 1;
};

struct SamplerRecord {
    std::string name;
    int32_t reg = -1;
    uint32_t stage = 0;
};

// One cached layout per vertex format; a null layout records that none could be made.
struct LayoutEntry {
    uint32_t format;
    ID3D11InputLayout* layout;
};

// Owns its device objects, which ReleaseDevice must release before the program is deleted, since
// there is no destructor to do so.
struct ShaderProgram {
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11PixelShader* pixelShader = nullptr;
    ShaderBlobInfo vertex;
    ShaderBlobInfo pixel;
    bool valid = true;  // false when the device shaders could not be made again after a rebuild
    // Vertex-stage buffers first, then pixel-stage ones; uniform records index this combined list.
    std::vector<ConstantBufferRecord> buffers;
    std::vector<SamplerRecord> samplers;
    std::vector<UniformRecord> uniforms;
    std::vector<std::pair<uint32_t, uint32_t>> inputs;  // usage code, semantic index
    std::vector<LayoutEntry> layouts;
    // Index in layouts of the one used last, or -1. It must be reset whenever layouts is cleared.
    int32_t lastLayout = -1;
};

// Owns the programs. Entries are not removed singly, so a handle stays good until
// GR_Shader_FreeAll empties the list.
std::vector<ShaderProgram*> g_Programs;

uint32_t Word(const uint8_t* blob, uint64_t index)
{
    // Copied rather than read through a cast pointer, as the blob need not be aligned to 4 bytes.
    uint32_t value;
    std::memcpy(&value, blob + index * 4, 4);
    return value;
}

// A name at an offset inside the blob's readable bytes, ending there.
bool ReadName(const uint8_t* blob, uint64_t available, uint32_t offset, std::string* name)
{
    // Offset 0 is the blob's header, so it can stand for a missing name, which is accepted as
    // empty.
    if (offset == 0) {
        name->clear();
        return true;
    }
    if (offset >= available) {
        return false;
    }
    // The search stops at the end of the readable bytes, so an unterminated name fails instead of
    // being read past the blob.
    const void* end = std::memchr(blob + offset, 0, available - offset);
    if (end == nullptr) {
        return false;
    }
    name->assign(reinterpret_cast<const char*>(blob + offset), static_cast<const uint8_t*>(end) - (blob + offset));
    return true;
}

// The words of a table: count entries of entryWords words at offset, all inside the readable bytes.
const uint8_t* Table(const uint8_t* blob, uint64_t available, uint32_t offset, uint32_t count, uint32_t entryWords)
{
    // Computed in 64 bits: 0x10000000 entries of 8 words need 0x200000000 bytes, which would wrap
    // to 0 in 32 bits and pass the check below.
    const uint64_t bytes = static_cast<uint64_t>(count) * entryWords * 4;
    // An empty table may have any offset. The pointer returned only has to differ from null, which
    // means damage; the caller's loop reads nothing through it.
    if (count == 0) {
        return blob;
    }
    // The offset is checked first, so the subtraction cannot wrap.
    if (offset == 0 || offset > available || bytes > available - offset) {
        return nullptr;
    }
    return blob + offset;
}

// Usage codes of semantic names; anything else counts as a texture coordinate.
const char* const kUsageNames[] = {"INVALID",     "POSITION",     "COLOR", "NORMAL", "TEXCOORD",
                                   "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                   "TESSFACTOR",  "POSITIONT",    "FOG",   "DEPTH",   "SAMPLE"};
// Names after this index in the table, DEPTH and SAMPLE, are not matched by UsageOf.
constexpr uint32_t kLastSemanticUsage = 12;

// The position in kUsageNames is the usage code. The comparison ignores case, and the search
// starts at 1 to skip INVALID.
uint32_t UsageOf(const std::string& semantic)
{
    for (uint32_t usage = 1; usage <= kLastSemanticUsage; ++usage) {
        if (_stricmp(semantic.c_str(), kUsageNames[usage]) == 0) {
            return usage;
        }
    }
    return kUsageTexcoord;  // any other name
}

// Null for a negative handle or one past the list, which lets callers pass handles unchecked.
ShaderProgram* ProgramAt(int32_t program)
{
    return program >= 0 && static_cast<size_t>(program) < g_Programs.size() ? g_Programs[static_cast<size_t>(program)]
                                                                             : nullptr;
}

ID3D11Device* Device()
{
    return GR_D3D_Device().device;
}

// Appends one stage's buffers to the combined list. Call it for the vertex stage first, because
// BuildTables shifts pixel buffer indexes by the number of vertex buffers.
void AddBuffers(ShaderProgram& p, const ShaderBlobInfo& info, uint32_t stage)
{
    for (const ShaderBlobInfo::ConstantBuffer& b : info.buffers) {
        ConstantBufferRecord record;
        record.reg = b.reg;
        record.stage = stage;
        // Rounds up to a multiple of 16, so 20 becomes 32. The 64-bit sum keeps a size close to
        // the 32-bit limit from wrapping to a small one.
        const uint64_t rounded = (static_cast<uint64_t>(b.size) + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
        record.usable = rounded > 0 && rounded <= kMaxBufferBytes && b.reg <= kMaxBufferRegister;
        record.size = record.usable ? static_cast<uint32_t>(rounded) : 0;
        record.cpu.assign(record.size, 0);
        p.buffers.push_back(std::move(record));
    }
}

// Sampler, uniform and input tables from the blobs; entries that cannot be used are dropped.
void BuildTables(ShaderProgram& p)
{
    // The tables are rebuilt after a device reset as well, so old entries go first. The same blobs
    // give the same order, which keeps uniform handles unchanged.
    p.samplers.clear();
    p.uniforms.clear();
    p.inputs.clear();
    const uint32_t vertexBuffers = static_cast<uint32_t>(p.vertex.buffers.size());
    for (uint32_t stage = 0; stage < 2; ++stage) {
        const ShaderBlobInfo& info = stage == 0 ? p.vertex : p.pixel;
        for (const ShaderBlobInfo::Sampler& s : info.samplers) {
            if (s.reg <= kMaxSamplerRegister) {
                p.samplers.push_back(SamplerRecord{s.name, static_cast<int32_t>(s.reg), stage});
            }
        }
        for (const ShaderBlobInfo::Uniform& u : info.uniforms) {
            // Pixel uniforms count buffers within their own stage: with 2 vertex buffers, pixel
            // buffer 1 is entry 3 of the combined list.
            const uint64_t buffer = static_cast<uint64_t>(u.buffer) + (stage == 1 ? vertexBuffers : 0);
            // The first test uses the stage's own buffer count; without it a vertex uniform with
            // too high an index could land in a pixel buffer.
            if (u.buffer >= info.buffers.size() || buffer >= p.buffers.size() || !p.buffers[buffer].usable ||
                static_cast<uint64_t>(u.offset) + u.size > p.buffers[buffer].size) {
                continue;
            }
            p.uniforms.push_back(UniformRecord{u.name, static_cast<int32_t>(buffer), u.offset, u.size, u.type,
                                               u.columns, u.rows, u.elements});
        }
    }
    for (const ShaderBlobInfo::Input& input : p.vertex.inputs) {
        p.inputs.emplace_back(UsageOf(input.semantic), input.index);
    }
}

// Device shaders from the kept byte code: 0, or the failure code of the stage that failed.
int32_t CreateDeviceShaders(ShaderProgram& p)
{
    ID3D11Device* device = Device();
    if (device == nullptr ||
        FAILED(device->CreateVertexShader(p.vertex.byteCode.data(), p.vertex.byteCode.size(), nullptr, &p.vertexShader))) {
        p.vertexShader = nullptr;
        return SHADER_VERTEX_FAILED;
    }
    if (FAILED(device->CreatePixelShader(p.pixel.byteCode.data(), p.pixel.byteCode.size(), nullptr, &p.pixelShader))) {
        p.pixelShader = nullptr;
        // The vertex shader is given back too, so a program does not keep half a pair.
        p.vertexShader->Release();
        p.vertexShader = nullptr;
        return SHADER_PIXEL_FAILED;
    }
    return 0;
}

// Makes a device buffer for each usable record. Default usage goes with the UpdateSubresource call
// that fills the buffer later.
void CreateDeviceBuffers(ShaderProgram& p)
{
    for (ConstantBufferRecord& b : p.buffers) {
        if (!b.usable) {
            continue;
        }
        D3D11_BUFFER_DESC desc = {};
        desc.ByteWidth = b.size;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        CHECK_HR(Device()->CreateBuffer(&desc, nullptr, &b.device), "GR_D3D_Device->CreateBuffer");
        // The new buffer has no contents yet; this makes the next upload fill it from the memory
        // copy.
        b.dirty = true;
    }
}

// Drops the device objects and sets their pointers to null, so calling it again does no harm.
// Parsed blobs, memory copies and the uniform, sampler and input tables stay.
void ReleaseDevice(ShaderProgram& p)
{
    if (p.vertexShader != nullptr) p.vertexShader->Release();
    if (p.pixelShader != nullptr) p.pixelShader->Release();
    p.vertexShader = nullptr;
    p.pixelShader = nullptr;
    for (ConstantBufferRecord& b : p.buffers) {
        if (b.device != nullptr) b.device->Release();
        b.device = nullptr;
    }
    for (LayoutEntry& e : p.layouts) {
        if (e.layout != nullptr) e.layout->Release();
    }
    // Layouts belong to the old device; GR_Shader_GetInputLayout makes them again on demand.
    p.layouts.clear();
    p.lastLayout = -1;
}

// The program that draws: the current shader's, when it is valid.
ShaderProgram* CurrentProgram()
{
    CShader* shader = Shader_GetCurrent();
    ShaderProgram* p = shader != nullptr ? ProgramAt(shader->program) : nullptr;
    return p != nullptr && p->valid ? p : nullptr;
}

// Handle of the program that draws, or -1 when there is none or it is not valid.
int32_t CurrentProgramIndex()
{
    CShader* shader = Shader_GetCurrent();
    return shader != nullptr && CurrentProgram() != nullptr ? shader->program : -1;
}

bool CurrentTransposes()
{
    CShader* shader = Shader_GetCurrent();
    return shader != nullptr && shader->type == 1;
}

// Scalars and short vectors: each element in its own register; the rest after whole elements.
void WriteRegisters(UniformRecord& u, uint8_t* base, const uint8_t* data, uint64_t bytes)
{
    // At least 4, since the parser raises a column count of 0 to 1; the division below depends on
    // it.
    const uint64_t elementBytes = static_cast<uint64_t>(u.columns) * 4;
    const uint64_t n = bytes / elementBytes;
    if (n < 1) {
        ReleaseConsole->Output("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
        return;
    }
    // The last element needs only its own bytes, not a full register: three 3-component elements
    // take 2 x 16 + 12 = 44 bytes.
    if ((n - 1) * kRegisterBytes + elementBytes > u.size) {
        ReleaseConsole->Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
        return;
    }
    // Spreads packed input to one element per 16-byte register: with 3 components, the source
    // bytes at 12 go to byte 16.
    for (uint64_t i = 0; i < n; ++i) {
        std::memcpy(base + i * kRegisterBytes, data + i * elementBytes, elementBytes);
    }
    // Bytes after the whole elements go into the next register, as far as the span allows.
    const uint64_t rest = bytes - n * elementBytes;
    const uint64_t at = n * kRegisterBytes;
    if (rest > 0 && at < u.size) {
        std::memcpy(base + at, data + n * elementBytes, std::min(rest, u.size - at));
    }
}

// Square float matrices of a type-1 shader go in column by column, bounded by the span.
bool WriteTransposed(UniformRecord& u, uint8_t* base, const uint8_t* data, uint64_t bytes)
{
    const uint32_t side = u.columns;
    if (u.type != SHADER_UNIFORM_FLOAT || u.columns != u.rows || side < 2 || side > 4) {
        return false;
    }
    const uint64_t inBytes = static_cast<uint64_t>(side) * side * 4;
    const uint64_t outBytes = side * kRegisterBytes;
    // Whole matrices only, limited by both the data and the span: three 4x4 matrices for a span of
    // 128 bytes write two.
    const uint64_t count = std::min(bytes / inBytes, u.size / outBytes);
    for (uint64_t m = 0; m < count; ++m) {
        float in[16];
        std::memcpy(in, data + m * inBytes, inBytes);
        float out[16] = {};
        for (uint32_t c = 0; c < side; ++c) {
            for (uint32_t r = 0; r < side; ++r) {
                // Row r, column c of the input lands in register c, component r. A 2x2 input 1, 2,
                // 3, 4 puts 1, 3 in the first register and 2, 4 in the second.
                out[c * 4 + r] = in[r * side + c];
            }
        }
        std::memcpy(base + m * outBytes, out, outBytes);
    }
    // True means the uniform was handled here, even if no whole matrix fitted, so the caller does
    // not fall back to a plain copy.
    return true;
}

}  // namespace

// Reads the header, checks that the tables and the byte code lie inside the readable bytes, then
// copies everything out, so info does not refer to the blob afterwards. On false, info may be
// partly filled and should not be used.
bool GR_Shader_ParseBlob(const uint8_t* blob, uint64_t available, ShaderBlobInfo* info)
{
    *info = ShaderBlobInfo{};
    if (blob == nullptr || available < kHeaderWords * 4) {
        return false;
    }
    // Numbers of buffers, uniforms, samplers and inputs, in that order.
    const uint32_t counts[] = {Word(blob, 1), Word(blob, 2), Word(blob, 3), Word(blob, 5)};
    const uint8_t* buffers = Table(blob, available, Word(blob, 7), counts[0], kBufferEntryWords);
    const uint8_t* uniforms = Table(blob, available, Word(blob, 8), counts[1], kUniformEntryWords);
    const uint8_t* samplers = Table(blob, available, Word(blob, 9), counts[2], kSamplerEntryWords);
    const uint8_t* inputs = Table(blob, available, Word(blob, 11), counts[3], kInputEntryWords);
    const uint32_t codeSize = Word(blob, 6);
    const uint32_t codeOffset = Word(blob, 12);
    // Byte code is mandatory, while the tables may be empty. The offset is compared before the
    // subtraction so that it cannot wrap.
    if (buffers == nullptr || uniforms == nullptr || samplers == nullptr || inputs == nullptr || codeSize == 0 ||
        codeOffset == 0 || codeOffset > available || codeSize > available - codeOffset) {
        return false;
    }
    bool ok = true;
    // This and the following loops stop at the first name that cannot be read, and the function
    // then returns false.
    for (uint32_t i = 0; i < counts[0] && ok; ++i) {
        ShaderBlobInfo::ConstantBuffer b{{}, Word(buffers, i * 5ull + 1), Word(buffers, i * 5ull + 4)};
        ok = ReadName(blob, available, Word(buffers, i * 5ull), &b.name);
        info->buffers.push_back(std::move(b));
    }
    for (uint32_t i = 0; i < counts[1] && ok; ++i) {
        const uint64_t w = i * 8ull;
        // Columns, rows and elements are raised to at least 1; zero columns would make
        // WriteRegisters divide by zero.
        ShaderBlobInfo::Uniform u{{},
                                  Word(uniforms, w + 1),
                                  Word(uniforms, w + 2),
                                  Word(uniforms, w + 3),
                                  Word(uniforms, w + 4),
                                  std::max(Word(uniforms, w + 5), 1u),
                                  std::max(Word(uniforms, w + 6), 1u),
                                  std::max(Word(uniforms, w + 7), 1u)};
        ok = ReadName(blob, available, Word(uniforms, w), &u.name);
        info->uniforms.push_back(std::move(u));
    }
    for (uint32_t i = 0; i < counts[2] && ok; ++i) {
        ShaderBlobInfo::Sampler s{{}, Word(samplers, i * 3ull + 1)};
        ok = ReadName(blob, available, Word(samplers, i * 3ull), &s.name);
        info->samplers.push_back(std::move(s));
    }
    for (uint32_t i = 0; i < counts[3] && ok; ++i) {
        ShaderBlobInfo::Input in{{}, Word(inputs, i * 5ull + 1)};
        ok = ReadName(blob, available, Word(inputs, i * 5ull), &in.semantic);
        info->inputs.push_back(std::move(in));
    }
    info->byteCode.assign(blob + codeOffset, blob + codeOffset + codeSize);
    return ok;
}

// Returns the new program's handle, or a failure code with nothing added to the list.
int32_t GR_Shader_Create(const uint8_t* vertexBlob, uint64_t vertexBytes, const uint8_t* pixelBlob, uint64_t pixelBytes)
{
    auto* p = new ShaderProgram();
    if (!GR_Shader_ParseBlob(vertexBlob, vertexBytes, &p->vertex) || !GR_Shader_ParseBlob(pixelBlob, pixelBytes, &p->pixel)) {
        delete p;
        return SHADER_BLOB_DAMAGED;
    }
    // Buffer records come first: the device buffers take their sizes from them, and BuildTables
    // checks uniforms against them.
    AddBuffers(*p, p->vertex, 0);
    AddBuffers(*p, p->pixel, 1);
    const int32_t failed = CreateDeviceShaders(*p);
    if (failed != 0) {
        delete p;
        return failed;
    }
    CreateDeviceBuffers(*p);
    BuildTables(*p);
    g_Programs.push_back(p);
    return static_cast<int32_t>(g_Programs.size() - 1);
}

int32_t GR_Shader_ProgramCount()
{
    return static_cast<int32_t>(g_Programs.size());
}

// Finds a uniform by its exact name or with a leading underscore. Vertex uniforms are listed
// first, so a name present in both stages gives the vertex one. Returns -1 when there is no match.
int32_t GR_Shader_GetUniformHandle(int32_t program, const char* name)
{
    ShaderProgram* p = ProgramAt(program);
    if (p == nullptr || name == nullptr) {
        return -1;
    }
    const std::string prefixed = std::string("_") + name;
    for (size_t i = 0; i < p->uniforms.size(); ++i) {
        if (p->uniforms[i].name == name || p->uniforms[i].name == prefixed) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Returns the sampler's register, not its place in the list, or -1. The name matches as given or
// after "sampler__".
int32_t GR_Shader_GetSamplerIndex(int32_t program, const char* name)
{
    ShaderProgram* p = ProgramAt(program);
    if (p == nullptr || name == nullptr) {
        return -1;
    }
    const std::string prefixed = std::string("sampler__") + name;
    for (const SamplerRecord& s : p->samplers) {
        if (s.name == name || s.name == prefixed) {
            return s.reg;
        }
    }
    return -1;
}

// Number of components the uniform holds: a 4x4 matrix with 2 elements gives 32. An invalid handle
// gives 0.
int64_t GR_Shader_UniformCapacity(int32_t program, int32_t handle)
{
    ShaderProgram* p = ProgramAt(program);
    if (p == nullptr || handle < 0 || static_cast<size_t>(handle) >= p->uniforms.size()) {
        return 0;
    }
    const UniformRecord& u = p->uniforms[static_cast<size_t>(handle)];
    return static_cast<int64_t>(u.rows) * u.columns * std::max(u.elements, 1u);
}

void GR_Shader_WriteUniform(int32_t program, int32_t handle, const void* data, uint64_t bytes, bool transposeMatrices)
{
    ShaderProgram* p = ProgramAt(program);
    if (p == nullptr || handle < 0 || static_cast<size_t>(handle) >= p->uniforms.size() || data == nullptr) {
        return;
    }
    UniformRecord& u = p->uniforms[static_cast<size_t>(handle)];
    ConstantBufferRecord& b = p->buffers[static_cast<size_t>(u.buffer)];
    uint8_t* base = b.cpu.data() + u.offset;
    const auto* in = static_cast<const uint8_t*>(data);
    // Single-row values narrower than 4 need padding to registers. The others are transposed when
    // asked and possible, or else copied as they are, cut to the uniform's size.
    if (u.columns < 4 && u.rows == 1) {
        WriteRegisters(u, base, in, bytes);
    } else if (!(transposeMatrices && WriteTransposed(u, base, in, bytes))) {
        std::memcpy(base, in, static_cast<size_t>(std::min<uint64_t>(bytes, u.size)));
    }
    // Set even when WriteRegisters refused the data; the only cost is an upload of unchanged
    // bytes.
    b.dirty = true;
}

// The memory copy, which may be newer than the device buffer until the next upload. The pointer
// belongs to the program and ends with it; *size is left alone when null is returned.
const uint8_t* GR_Shader_ConstantBufferBytes(int32_t program, int32_t buffer, uint32_t* size)
{
    ShaderProgram* p = ProgramAt(program);
    if (p == nullptr || buffer < 0 || static_cast<size_t>(buffer) >= p->buffers.size()) {
        return nullptr;
    }
    *size = p->buffers[static_cast<size_t>(buffer)].size;
    return p->buffers[static_cast<size_t>(buffer)].cpu.data();
}

namespace {

// The checks every setter makes before it writes to the current shader's program.
bool CanSet(int32_t handle)
{
    ShaderProgram* p = CurrentProgram();
    return handle >= 0 && p != nullptr && static_cast<size_t>(handle) < p->uniforms.size();
}

}  // namespace

// Writes the first count of the four values, taking a count above 4 as 4. False means there is no
// valid current program, the handle is out of range or count is below 1.
bool GR_Shader_SetUniformF(int32_t handle, int32_t count, float a, float b, float c, float d)
{
    if (!CanSet(handle) || count < 1) {
        return false;
    }
    const float values[4] = {a, b, c, d};
    GR_Shader_WriteUniform(CurrentProgramIndex(), handle, values, static_cast<uint64_t>(std::min(count, 4)) * 4,
                           CurrentTransposes());
    return true;
}

bool GR_Shader_SetUniformI(int32_t handle, int32_t count, int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (!CanSet(handle) || count < 1) {
        return false;
    }
    const int32_t values[4] = {a, b, c, d};
    // Integers are not transposed, whatever the shader type; WriteTransposed handles float
    // uniforms only.
    GR_Shader_WriteUniform(CurrentProgramIndex(), handle, values, static_cast<uint64_t>(std::min(count, 4)) * 4, false);
    return true;
}

// The count is in floats, not elements: two 4-component elements need 8.
bool GR_Shader_SetUniformFArray(int32_t handle, int32_t count, const float* values)
{
    if (!CanSet(handle) || count < 1) {
        return false;
    }
    GR_Shader_WriteUniform(CurrentProgramIndex(), handle, values, static_cast<uint64_t>(count) * 4, CurrentTransposes());
    return true;
}

bool GR_Shader_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values)
{
    if (!CanSet(handle) || count < 1) {
        return false;
    }
    GR_Shader_WriteUniform(CurrentProgramIndex(), handle, values, static_cast<uint64_t>(count) * 4, false);
    return true;
}

bool GR_Shader_SetMatrices(int32_t handle, int32_t count, const float* matrices)
{
    if (!CanSet(handle) || count < 1) {
        return false;
    }
    // Each input matrix is 16 floats, hence 64 bytes.
    GR_Shader_WriteUniform(CurrentProgramIndex(), handle, matrices, static_cast<uint64_t>(count) * 64,
                           CurrentTransposes());
    return true;
}

// Refreshes the dirty buffers and binds all that have a device buffer. Binding is repeated for
// clean ones because another program may have put its own buffers in the same registers.
void GR_Shader_UploadConstants(int32_t program)
{
    ShaderProgram* p = ProgramAt(program);
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    if (p == nullptr || context == nullptr) {
        return;
    }
    for (ConstantBufferRecord& b : p->buffers) {
        // A buffer whose creation failed is skipped (the Part updated a null buffer).
        if (b.device == nullptr) {
            continue;
        }
        if (b.dirty) {
            // A null box replaces the whole buffer, so one changed uniform sends all of its
            // buffer's bytes.
            context->UpdateSubresource(b.device, 0, nullptr, b.cpu.data(), 0, 0);
            b.dirty = false;
        }
        if (b.stage == 0) {
            context->VSSetConstantBuffers(b.reg, 1, &b.device);
        } else {
            context->PSSetConstantBuffers(b.reg, 1, &b.device);
        }
    }
}

namespace {

// The fixed layouts of raw strides: usage, DXGI format and byte offset of each element.
struct RawElement {
    uint32_t usage;
    DXGI_FORMAT format;
    uint32_t offset;
};

// Elements for the three known strides: 16 is 12 + 4 bytes, 24 is 8 + 4 + 12, and 36 is 12 + 12 +
// 4 + 8. Other strides give an empty list and so no layout.
std::vector<RawElement> RawLayout(uint32_t stride)
{
    switch (stride) {
    case 16:
        return {{kUsagePosition, DXGI_FORMAT_R32G32B32_FLOAT, 0}, {kUsageColour, DXGI_FORMAT_R8G8B8A8_UNORM, 12}};
    case 24:
        return {{kUsageTexcoord, DXGI_FORMAT_R32G32_FLOAT, 0},
                {kUsageColour, DXGI_FORMAT_R8G8B8A8_UNORM, 8},
                {kUsagePosition, DXGI_FORMAT_R32G32B32_FLOAT, 12}};
    case 36:
        return {{kUsagePosition, DXGI_FORMAT_R32G32B32_FLOAT, 0},
                {kUsageNormal, DXGI_FORMAT_R32G32B32_FLOAT, 12},
                {kUsageColour, DXGI_FORMAT_R8G8B8A8_UNORM, 24},
                {kUsageTexcoord, DXGI_FORMAT_R32G32_FLOAT, 28}};
    default:
        return {};
    }
}

// Matches the vertex shader's inputs to the elements of a vertex format, or of a raw stride when
// the id bit is clear. An input without a counterpart is left out, and creating the layout then
// fails because Direct3D needs every shader input supplied.
std::vector<D3D11_INPUT_ELEMENT_DESC> LayoutElements(const ShaderProgram& p, uint32_t format)
{
    std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
    if ((format & kFormatIdBit) != 0) {
        VertexFormat* vf = VertexFormat_Find(format);
        if (vf == nullptr) {
            return elements;
        }
        VertexFormat_BuildInputElements(vf);
        for (const auto& [usage, index] : p.inputs) {
            for (int32_t e = 0; vf->inputElements != nullptr && e < vf->elementCount; ++e) {
                const VertexInputElement& candidate = vf->inputElements[e];
                // A format element must agree in both usage and semantic index; the first match
                // wins.
                if (candidate.semanticIndex == index && candidate.usage == usage) {
                    elements.push_back({kUsageNames[usage], index, candidate.format, 0, candidate.offset,
                                        D3D11_INPUT_PER_VERTEX_DATA, 0});
                    break;
                }
            }
        }
        return elements;
    }
    const std::vector<RawElement> raw = RawLayout(format);
    for (const auto& [usage, index] : p.inputs) {
        for (const RawElement& r : raw) {
            // Raw strides are matched by usage alone, so two texture coordinate inputs would read
            // the same bytes.
            if (r.usage == usage) {
                elements.push_back({kUsageNames[usage], index, r.format, 0, r.offset, D3D11_INPUT_PER_VERTEX_DATA, 0});
                break;
            }
        }
    }
    return elements;
}

}  // namespace

// Looks at the layout used last, then at the other cached ones, and only then creates one. The
// cache owns the result, so callers must not release it.
ID3D11InputLayout* GR_Shader_GetInputLayout(int32_t program, uint32_t format)
{
    ShaderProgram* p = ProgramAt(program);
    if (p == nullptr) {
        return nullptr;
    }
    // Consecutive draws with the same format end here without a search.
    if (p->lastLayout >= 0 && p->layouts[static_cast<size_t>(p->lastLayout)].format == format) {
        return p->layouts[static_cast<size_t>(p->lastLayout)].layout;
    }
    for (size_t i = 0; i < p->layouts.size(); ++i) {
        if (p->layouts[i].format == format) {
            p->lastLayout = static_cast<int32_t>(i);
            return p->layouts[i].layout;
        }
    }
    // Direct3D checks the layout against the vertex shader's byte code, one reason the parsed blob
    // is kept.
    const std::vector<D3D11_INPUT_ELEMENT_DESC> elements = LayoutElements(*p, format);
    ID3D11InputLayout* layout = nullptr;
    if (!elements.empty() && Device() != nullptr &&
        FAILED(Device()->CreateInputLayout(elements.data(), static_cast<UINT>(elements.size()), p->vertex.byteCode.data(),
                                           p->vertex.byteCode.size(), &layout))) {
        layout = nullptr;
        ErrorConsole->Output("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
    }
    // A failing pair is kept too, so it is not tried again every draw.
    p->layouts.push_back(LayoutEntry{format, layout});
    p->lastLayout = static_cast<int32_t>(p->layouts.size() - 1);
    return layout;
}

int32_t GR_Shader_InputLayoutCount(int32_t program)
{
    ShaderProgram* p = ProgramAt(program);
    return p != nullptr ? static_cast<int32_t>(p->layouts.size()) : 0;
}

// Releases device objects only; the programs, their handles and their uniform values remain for
// GR_Shader_RecreateAll.
void GR_Shader_ReleaseAll()
{
    for (ShaderProgram* p : g_Programs) {
        ReleaseDevice(*p);
    }
}

void GR_Shader_RecreateAll()
{
    for (ShaderProgram* p : g_Programs) {
        // Releases whatever is still held, so the rebuild also works without an earlier
        // GR_Shader_ReleaseAll.
        ReleaseDevice(*p);
        // A program whose shaders cannot be made again draws with the built-in shaders.
        p->valid = CreateDeviceShaders(*p) == 0;
        // A program that failed keeps its place in the list, so other handles do not shift, and a
        // later rebuild tries it again.
        if (p->valid) {
            CreateDeviceBuffers(*p);
            BuildTables(*p);
        }
    }
}

// Ends all programs; old handles become meaningless, and the next program created gets 0 again.
void GR_Shader_FreeAll()
{
    for (ShaderProgram* p : g_Programs) {
        ReleaseDevice(*p);
        delete p;
    }
    g_Programs.clear();
}

// Binds the current program for a draw with the given vertex format. On false nothing was bound
// and *layout is untouched. On true *layout may still be null, when no layout could be made for
// the format.
bool GR_Shader_ApplyCurrent(uint32_t format, ID3D11InputLayout** layout)
{
    ShaderProgram* p = CurrentProgram();
    ID3D11DeviceContext* context = GR_D3D_Device().context;
    if (p == nullptr || context == nullptr || p->vertexShader == nullptr) {
        return false;
    }
    const int32_t index = CurrentProgramIndex();
    context->VSSetShader(p->vertexShader, nullptr, 0);
    context->PSSetShader(p->pixelShader, nullptr, 0);
    GR_Shader_UploadConstants(index);
    *layout = GR_Shader_GetInputLayout(index, format);
    return true;
}

// Stage of the current shader's base texture; 0 without a shader or when its baseTexture is
// negative.
int GR_Shader_BaseTextureStage()
{
    CShader* shader = Shader_GetCurrent();
    return shader != nullptr && shader->baseTexture >= 0 ? shader->baseTexture : 0;
}

// Tests the selected shader, not the current one, and does not ask whether its program is valid.
bool GR_Shader_IsSet()
{
    return Shader_GetSelected() != nullptr;
}

void GR_Shader_CreateDeviceObjects()
{
    GR_Shader_RecreateAll();
}

void GR_Shader_ReleaseDeviceObjects()
{
    GR_Shader_ReleaseAll();
}
