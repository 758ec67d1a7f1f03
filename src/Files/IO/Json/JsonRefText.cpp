// Reading "@ref" texts back into references: the type by name, then an asset name or an index.
#include "Files/IO/Json/JsonConvert.h"

#include <cstdlib>
#include <cstring>
#include <string>


namespace {

constexpr const char* kRefPrefix = "@ref ";
// Tag of instance references, whose missing index reads -4.
constexpr int32_t kMissingInstance = -4;
constexpr int32_t kMissing = -1;

}  // namespace

void JSON_ParseRefText(RValue* out, const char* text)
{
    RValue_SetUndefined(out);
    const size_t prefix = std::strlen(kRefPrefix);
    if (text == nullptr || std::strncmp(text, kRefPrefix, prefix) != 0) {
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
        const auto number = static_cast<int32_t>(std::strtol(content.c_str(), nullptr, 10));
        index = Value_RefExists(tag, number) ? number : (tag == INSTANCE_REF_TAG ? kMissingInstance : kMissing);
    } else {
        return;
    }
    RValue_SetRef(out, tag, index);
}
