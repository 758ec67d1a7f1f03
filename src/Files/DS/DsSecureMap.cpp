// Protected ds_map data: the machine tag, encoding and decoding, and the four ds_map_secure_ built-ins.
#include "Files/DS/DsSecureMap.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Buffer/SHA1.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsBuiltins.h"
#include "Files/IO/Json/JsonDsMap.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Platform/OSMachine.h"
#include "Files/Support/Base64.h"
#include "Platform/MemoryManager.h"

namespace {

// The two bytes mixed into the machine GUID before digesting: each digest sees another text.
constexpr uint8_t kTagXor = 0x5A;
constexpr uint8_t kTagAdd = 0x3D;
constexpr int kDigestWords = 5;
constexpr const char* kEmptyJson = "{ }";


char* CopyText(const std::string& text)
{
    auto* copy = static_cast<char*>(MEMORY_ALLOC_CLEAR(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.data(), text.size());
    }
    return copy;
}

void Digest(const std::string& text, SHA1Context* context)
{
    SHA1Reset(context);
    SHA1Input(context, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    SHA1Result(context);
}

}  // namespace

char* DS_BuildMachineTag()
{
    char* guid = OS_GetMachineGuid();
    std::string first(guid != nullptr ? guid : "");
    if (guid != nullptr) {
        MEMORY_FREE(guid);
    }
    std::string second = first;
    for (char& c : first) {
        c = static_cast<char>(static_cast<uint8_t>(c) ^ kTagXor);
    }
    for (char& c : second) {
        c = static_cast<char>(static_cast<uint8_t>(c) + kTagAdd);
    }
    SHA1Context digests[2];
    Digest(first, &digests[0]);
    Digest(second, &digests[1]);
    std::string tag;
    char word[9];
    for (int i = 0; i < kDigestWords; ++i) {
        for (const SHA1Context& digest : digests) {
            std::snprintf(word, sizeof(word), "%08x", digest.digestWords[i]);
            tag += word;
        }
    }
    return CopyText(tag);
}

bool DS_SecureHeaderMatches(const char* header)
{
    char* tag = DS_BuildMachineTag();
    const bool matches = tag != nullptr && std::memcmp(header, tag, DS_MACHINE_TAG_LENGTH) == 0;
    if (tag != nullptr) {
        MEMORY_FREE(tag);
    }
    return matches;
}

char* DS_SecureEncodeMap(int32_t mapIndex)
{
    char* json = nullptr;
    JSON_EncodeDsMap(mapIndex, &json);
    const char* text = json != nullptr ? json : kEmptyJson;
    const int length = static_cast<int>(std::strlen(text)) + 1;
    std::string encoded(static_cast<size_t>(Base64_EncodedSize(length)) + 1, '\0');
    Base64_Encode(text, length, encoded.data(), static_cast<int64_t>(encoded.size()));
    if (json != nullptr) {
        MEMORY_FREE(json);
    }
    char* tag = DS_BuildMachineTag();
    std::string joined = tag != nullptr ? tag : "";
    if (tag != nullptr) {
        MEMORY_FREE(tag);
    }
    joined += encoded.c_str();
    return CopyText(joined);
}

int32_t DS_SecureDecodeMap(const uint8_t* bytes, uint32_t length)
{
    if (bytes == nullptr || length < static_cast<uint32_t>(DS_MACHINE_TAG_LENGTH) ||
        !DS_SecureHeaderMatches(reinterpret_cast<const char*>(bytes))) {
        return -1;
    }
    const std::string text(reinterpret_cast<const char*>(bytes) + DS_MACHINE_TAG_LENGTH,
                           length - static_cast<uint32_t>(DS_MACHINE_TAG_LENGTH));
    std::string decoded(text.size() * 3 / 4 + 4, '\0');
    Base64_Decode(text.c_str(), decoded.size(), decoded.data(), true);
    return JSON_DecodeToDsMap(decoded.c_str(), -1);
}

BUILTIN_FUNCTION(F_DsMapSecureSave)
{
    BuiltinArguments<2> a(argc, args);
    Script_ReturnReal(result, 0.0);
    int32_t index = -1;
    if (DS_Arg<CDS_Map>(a.v, 0, DS_KIND_MAP, &index) == nullptr) {
        return;
    }
    const char* name = KVGetString(a.v, 1);
    char* text = DS_SecureEncodeMap(index);
    if (text != nullptr) {
        LoadSave_WriteSaveFile(name, text, static_cast<uint32_t>(std::strlen(text)));
        MEMORY_FREE(text);
    }
}

BUILTIN_FUNCTION(F_DsMapSecureLoad)
{
    BuiltinArguments<1> a(argc, args);
    RValue ref = DS_MakeRef(DS_KIND_MAP, -1);
    RValue_Assign(&result, &ref);
    uint32_t size = 0;
    void* bytes = LoadSave_ReadSaveFile(KVGetString(a.v, 0), &size);
    if (bytes == nullptr) {
        return;
    }
    ref = DS_MakeRef(DS_KIND_MAP, DS_SecureDecodeMap(static_cast<const uint8_t*>(bytes), size));
    RValue_Assign(&result, &ref);
    MEMORY_FREE(bytes);
}

BUILTIN_FUNCTION(F_DsMapSecureLoadBuffer)
{
    BuiltinArguments<1> a(argc, args);
    RValue ref = DS_MakeRef(DS_KIND_MAP, -1);
    RValue_Assign(&result, &ref);
    IBuffer* buffer = Buffer_Get(KVGetRefUnbounded(a.v, 0, kRefBuffer, nullptr, false, false));
    if (buffer == nullptr) {
        return;
    }
    // The header, then the rest from the buffer's position (a wrap buffer continues from its start).
    const uint32_t size = static_cast<uint32_t>(buffer->size);
    std::string bytes(static_cast<size_t>(DS_MACHINE_TAG_LENGTH) + size, '\0');
    uint32_t read = buffer->ReadRaw(bytes.data(), 1, DS_MACHINE_TAG_LENGTH);
    if (size > static_cast<uint32_t>(DS_MACHINE_TAG_LENGTH) - 1) {
        read += buffer->ReadRaw(bytes.data() + read, 1, static_cast<int>(size - DS_MACHINE_TAG_LENGTH + 1));
    }
    ref = DS_MakeRef(DS_KIND_MAP, DS_SecureDecodeMap(reinterpret_cast<const uint8_t*>(bytes.data()), read));
    RValue_Assign(&result, &ref);
}

BUILTIN_FUNCTION(F_DsMapSecureSaveBuffer)
{
    BuiltinArguments<2> a(argc, args);
    int32_t index = -1;
    if (DS_Arg<CDS_Map>(a.v, 0, DS_KIND_MAP, &index) == nullptr) {
        return;
    }
    const int32_t bufferIndex = KVGetInt32(a.v, 1);
    char* text = DS_SecureEncodeMap(index);
    ScopedRValue value;
    RValue_SetString(&value.value, text != nullptr ? text : "");
    if (text != nullptr) {
        MEMORY_FREE(text);
    }
    Script_ReturnReal(result, Buffer_WriteByIndex(bufferIndex, BUFFER_TYPE_TEXT, &value.value));
}
