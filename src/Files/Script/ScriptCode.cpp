// The code blocks of script slots.
#include "Files/Script/ScriptCode.h"

#include <vector>

namespace {

std::vector<CCode*>& Codes()
{
    static std::vector<CCode*> codes;
    return codes;
}

}  // namespace

void Script_SetCode(int32_t index, CCode* code)
{
    if (index < 0) {
        return;
    }
    std::vector<CCode*>& codes = Codes();
    if (static_cast<size_t>(index) >= codes.size()) {
        codes.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    codes[static_cast<size_t>(index)] = code;
}

CCode* Script_GetCode(int32_t index)
{
    const std::vector<CCode*>& codes = Codes();
    return index >= 0 && static_cast<size_t>(index) < codes.size() ? codes[static_cast<size_t>(index)] : nullptr;
}

void Script_ClearCode()
{
    std::vector<CCode*>().swap(Codes());
}
