// Base64 and the MD5 and SHA-1 digests of texts and files, as the platform-service family offers them.
#include "Files/Builtins/DigestBuiltins.h"

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/MD5.h"
#include "Files/Buffer/SHA1.h"
#include "Files/Code/Script.h"
#include "Files/Support/Base64.h"
#include "Files/Support/UTF8.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Save-area files are fed to the digest in pieces of this size.
constexpr size_t kFilePiece = 2048;
// Bytes read from the file at a time: few reads for big files (the C runtime's own buffer is 512 bytes).
constexpr size_t kReadBytes = 1024 * 1024;
constexpr size_t kMd5TextSize = 33;
constexpr size_t kSha1TextSize = 41;

// Either digest behind one face, so every source of bytes is written once.
class Digest {
public:
    explicit Digest(bool sha1) : sha1_(sha1)
    {
        if (sha1_) {
            SHA1Reset(&sha_);
        } else {
            MD5Init(&md5_);
        }
    }
    void Add(const uint8_t* bytes, size_t count)
    {
        if (sha1_) {
            SHA1Input(&sha_, bytes, static_cast<int32_t>(count));
        } else {
            MD5Update(&md5_, bytes, static_cast<uint32_t>(count));
        }
    }
    std::string Text()
    {
        char text[kSha1TextSize] = {};
        if (sha1_) {
            SHA1Result(&sha_);
            SHA1_DigestText(&sha_, text);
        } else {
            MD5Final(&md5_);
            MD5_DigestText(&md5_, text);
        }
        return text;
    }

private:
    bool sha1_;
    MD5Context md5_ = {};
    SHA1Context sha_ = {};
};
static_assert(kMd5TextSize <= kSha1TextSize);

// The text as 16-bit little-endian units of each code point: the low half, then the bits above it.
std::vector<uint8_t> UnicodeUnits(const char* text)
{
    std::vector<uint8_t> bytes;
    const char* cursor = text;
    while (*cursor != '\0') {
        const uint32_t c = UTF8_GetChar(&cursor);
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
        if (c > 0xFFFF) {
            bytes.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
            bytes.push_back(static_cast<uint8_t>((c >> 24) & 0xFF));
        }
    }
    return bytes;
}

bool DigestSaveFile(const char* name, Digest& digest)
{
    char path[LOADSAVE_PATH_BUFFER];
    if (LoadSave_GetSaveFileName(path, sizeof path, name) != 0 || path[0] == '\0') return false;
    FILE* file = LoadSave_OpenFileUTF8(path, "rb");
    if (file == nullptr) return false;
    std::vector<uint8_t> block(kReadBytes);
    size_t got = 0;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        for (size_t at = 0; at < got; at += kFilePiece) digest.Add(block.data() + at, std::min(kFilePiece, got - at));
    }
    std::fclose(file);
    return true;
}

bool DigestBundleFile(const char* name, Digest& digest)
{
    if (!LoadSave_BundleFileExists(name)) return false;
    uint32_t size = 0;
    void* block = LoadSave_ReadBundleFile(name, &size);
    if (block == nullptr) return false;
    digest.Add(static_cast<const uint8_t*>(block), size);
    MEMORY_FREE(block);
    return true;
}

std::string FileDigest(const char* name, bool sha1)
{
    if (name == nullptr) return "";
    Digest digest(sha1);
    if (LoadSave_SaveFileExists(name)) {
        if (!DigestSaveFile(name, digest)) return "";
    } else if (!DigestBundleFile(name, digest)) {
        return "";
    }
    return digest.Text();
}

void ReturnTextDigest(RValue& result, RValue* args, bool sha1, bool unicode)
{
    const char* text = KVGetString(args, 0);
    Digest digest(sha1);
    if (unicode) {
        const std::vector<uint8_t> units = UnicodeUnits(text);
        digest.Add(units.data(), units.size());
    } else {
        digest.Add(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    }
    RValue_SetString(&result, digest.Text().c_str());
}

}  // namespace

std::string Kavo_Md5File(const char* name)
{
    return FileDigest(name, false);
}

std::string Kavo_Sha1File(const char* name)
{
    return FileDigest(name, true);
}

BUILTIN_FUNCTION(F_Base64Encode)
{
    const char* text = KVGetString(args, 0);
    const int length = static_cast<int>(std::strlen(text));
    std::vector<char> encoded(static_cast<size_t>(Base64_EncodedSize(length)) + 1);
    Base64_Encode(text, length, encoded.data(), static_cast<int64_t>(encoded.size()));
    RValue_SetString(&result, encoded.data());
}

BUILTIN_FUNCTION(F_Base64Decode)
{
    const char* text = KVGetString(args, 0);
    // Room for every byte the text could hold plus the terminator; the answer ends at the first zero.
    std::vector<char> decoded((3 * std::strlen(text)) / 4 + 4, '\0');
    Base64_Decode(text, decoded.size(), decoded.data(), true);
    RValue_SetString(&result, decoded.data());
}

BUILTIN_FUNCTION(F_Md5StringUnicode)
{
    ReturnTextDigest(result, args, false, true);
}

BUILTIN_FUNCTION(F_Md5StringUtf8)
{
    ReturnTextDigest(result, args, false, false);
}

BUILTIN_FUNCTION(F_Md5File)
{
    RValue_SetString(&result, Kavo_Md5File(KVGetString(args, 0)).c_str());
}

BUILTIN_FUNCTION(F_Sha1StringUnicode)
{
    ReturnTextDigest(result, args, true, true);
}

BUILTIN_FUNCTION(F_Sha1StringUtf8)
{
    ReturnTextDigest(result, args, true, false);
}

BUILTIN_FUNCTION(F_Sha1File)
{
    RValue_SetString(&result, Kavo_Sha1File(KVGetString(args, 0)).c_str());
}
