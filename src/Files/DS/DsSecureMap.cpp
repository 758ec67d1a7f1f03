// Protected ds_map data: the machine tag, encoding and decoding.
#include "Files/DS/DsSecureMap.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Buffer/SHA1.h"
#include "Files/IO/Json/JsonDsMap.h"
#include "Files/Platform/OSMachine.h"
#include "Files/Support/Base64.h"
#include "Platform/MemoryManager.h"

namespace {

// The two bytes mixed into the machine GUID before digesting: each digest sees another text.
constexpr uint8_t kTagXor = 0x5A;
constexpr uint8_t kTagAdd = 0x3D;
// SHA-1 gives 160 bits, five 32-bit words. Two digests at 8 hex digits a word make 2 * 5 * 8 = 80
// characters, which must stay equal to DS_MACHINE_TAG_LENGTH.
constexpr int kDigestWords = 5;
constexpr const char* kEmptyJson = "{ }";


char* CopyText(const std::string& text)
{
    // The memory is cleared and one byte longer than the text, so the spare zero ends it.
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
    // A null GUID becomes an empty text, because a std::string must not be built from null.
    std::string first(guid != nullptr ? guid : "");
    if (guid != nullptr) {
        MEMORY_FREE(guid);
    }
    std::string second = first;
    for (char& c : first) {
        // An 'A' (0x41) becomes 0x1B here and 0x7E in the loop below.
        c = static_cast<char>(static_cast<uint8_t>(c) ^ kTagXor);
    }
    for (char& c : second) {
        c = static_cast<char>(static_cast<uint8_t>(c) + kTagAdd);
    }
    SHA1Context digests[2];
    Digest(first, &digests[0]);
    Digest(second, &digests[1]);
    std::string tag;
    // Eight hex digits and the terminating zero.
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
    std::string json;
    switch (JSON_EncodeDsMapText(mapIndex, false, &json)) {
    case JsonEncodeOutcome::kTooDeep:
        // "{ }" in its place would lose the caller's data without a word.
        return nullptr;
    case JsonEncodeOutcome::kNoMap:
        json = kEmptyJson;
        break;
    case JsonEncodeOutcome::kWritten:
        break;
    }
    // The text up to its first zero, and that zero.
    const int length = static_cast<int>(std::strlen(json.c_str())) + 1;
    std::string encoded(static_cast<size_t>(Base64_EncodedSize(length)) + 1, '\0');
    Base64_Encode(json.c_str(), length, encoded.data(), static_cast<int64_t>(encoded.size()));
    char* tag = DS_BuildMachineTag();
    std::string joined = tag != nullptr ? tag : "";
    if (tag != nullptr) {
        MEMORY_FREE(tag);
    }
    // Appending through c_str() stops at the first zero, which leaves the unused tail of the
    // buffer out of the result.
    joined += encoded.c_str();
    return CopyText(joined);
}

int32_t DS_SecureDecodeMap(const uint8_t* bytes, uint32_t length)
{
    // The order matters: null and short input is turned away before the tag comparison, which
    // reads 80 bytes without looking for an end.
    if (bytes == nullptr || length < static_cast<uint32_t>(DS_MACHINE_TAG_LENGTH) ||
        !DS_SecureHeaderMatches(reinterpret_cast<const char*>(bytes))) {
        return -1;
    }
    // The input carries a length and no promise of a terminator; the copy supplies the zero that
    // the decoder's c_str() argument needs.
    const std::string text(reinterpret_cast<const char*>(bytes) + DS_MACHINE_TAG_LENGTH,
                           length - static_cast<uint32_t>(DS_MACHINE_TAG_LENGTH));
    // Four Base64 characters hold three bytes, so 80 characters need 60 and get 64. The extra 4
    // make up for the rounding down and leave zeros after the JSON.
    std::string decoded(text.size() * 3 / 4 + 4, '\0');
    Base64_Decode(text.c_str(), decoded.size(), decoded.data(), true);
    return JSON_DecodeToDsMap(decoded.c_str(), -1);
}
