// Reading "@ref" texts back into references: the type by name, then an asset name or an index.
#include "Files/IO/Json/JsonConvert.h"

#include <charconv>
#include <cstring>
#include <string>

namespace {

// Tag of instance references, whose missing index reads -4.
constexpr int32_t kMissingInstance = -4;
constexpr int32_t kMissing = -1;

// The decimal index a reference text carries: digits with an optional sign, read as far as they
// go; false when there are none or the number leaves the int32 range.
bool ReadIndex(const std::string& content, int32_t* index)
{
    const char* first = content.c_str();
    const char* last = first + content.size();
    while (first < last && (*first == ' ' || *first == '\t')) {
        ++first;
    }
    if (first < last && *first == '+') {
        ++first;
    }
    return std::from_chars(first, last, *index, 10).ec == std::errc();
}

}  // namespace

void JSON_ParseRefText(RValue* out, const char* text)
{
    RValue_SetUndefined(out);
    const size_t prefix = std::strlen(JSON_REF_PREFIX);
    if (text == nullptr || std::strncmp(text, JSON_REF_PREFIX, prefix) != 0) {
        return;
    }
    const char* open = std::strchr(text + prefix, '(');
    if (open == nullptr) {
        return;
    }
    const std::string typeName(text + prefix, static_cast<size_t>(open - (text + prefix)));
    const char* close = std::strchr(open + 1, ')');
    const std::string content(open + 1, close != nullptr ? static_cast<size_t>(close - open - 1) : std::strlen(open + 1));
    const int32_t found = Ref_FindTypeByName(typeName.c_str());
    if (found == -1) {
        return;
    }
    const auto tag = static_cast<uint32_t>(found);
    const uint32_t group = tag & kTagGroupMask;
    int32_t index = kMissing;
    if (group == kAssetGroup) {
        const int32_t asset = Value_FindAssetIndex(tag, content.c_str());
        if (asset >= 0 && Value_RefExists(tag, asset)) {
            index = asset;
        }
    } else if (group == kDataStructureGroup || group == kHandleGroup || group == kResourceGroup) {
        int32_t number = kMissing;
        const bool read = ReadIndex(content, &number);
        index = read && Value_RefExists(tag, number) ? number : (tag == INSTANCE_REF_TAG ? kMissingInstance : kMissing);
    } else {
        return;
    }
    RValue_SetRef(out, tag, index);
}
