// DBGControl: construction with the process-wide control ids, and the drop-down and text-input settings parsers.
#include "Files/Debug/DbgControl.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Goes up by one with each control constructed; destroying a control does not give its id back.
uint32_t g_NextControlId = 0;

bool FullRow(DbgControlKind kind)
{
    switch (kind) {
    case DbgControlKind::Button:
    case DbgControlKind::SameLine:
    case DbgControlKind::Text:
    case DbgControlKind::TextSeparator:
        return true;
    default:
        return false;
    }
}

// An item's value as atoi reads it (blanks, a sign, digits), kept inside the int range: atoi itself
// is undefined past it.
int64_t ItemValue(const char* text)
{
    // strtoll saturates on overflow, so the clamp still sees a defined value: 99999999999 gives
    // 2147483647. Text without leading digits gives 0.
    const long long value = std::strtoll(text, nullptr, 10);
    return std::clamp<long long>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

}  // namespace

DBGControl::DBGControl(DbgControlKind controlKind, const char* text, DbgRef* reference)
    : kind(controlKind), id(g_NextControlId++), fullRow(FullRow(controlKind)), label(text != nullptr ? text : ""),
      ref(reference)
{
}

DBGControl::~DBGControl()
{
    // The root is set only for drop-downs in array form; for the others itemValues is still
    // undefined here.
    if (itemRoot != nullptr) {
        GC_RemoveRoot(itemRoot);
    }
    RValue_Free(&itemValues);
}

// Appends to both vectors in step without clearing them first. "a:5,b,c:10,d" gives the values 5,
// 6, 10, 11; null or empty text gives one item with an empty name and value 0.
void DbgDropDown_ParseItems(const char* text, std::vector<std::string>& names, std::vector<int64_t>& values)
{
    const std::string items = text != nullptr ? text : "";
    int64_t next = 0;
    size_t start = 0;
    while (true) {
        const size_t comma = items.find(',', start);
        const std::string item = items.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t colon = item.find(':');
        if (colon != std::string::npos) {
            next = ItemValue(item.c_str() + colon + 1);
        }
        // Without a colon, npos makes substr take the whole item.
        names.push_back(item.substr(0, colon));
        values.push_back(next);
        // The 64-bit counter can step past a clamped 2147483647 without overflow.
        ++next;
        // Tested after the item is stored, so a trailing comma adds a last item with an empty
        // name.
        if (comma == std::string::npos) {
            return;
        }
        start = comma + 1;
    }
}

int32_t DbgTextInput_TypeOf(const char* type)
{
    // Case matters, and null or empty text falls to the string type.
    switch (type != nullptr ? type[0] : '\0') {
    case 'd':
    case 'i':
        return DBG_INPUT_INT64;
    case 'f':
    case 'g':
    case 'r':
        return DBG_INPUT_REAL;
    default:
        return DBG_INPUT_STRING;
    }
}
