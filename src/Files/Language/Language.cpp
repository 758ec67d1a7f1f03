// The language table: texts resolved into the image, counts bounded by the payload.
#include "Files/Language/Language.h"

#include "Files/Runner/ChunkWalker.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"

#include <vector>

namespace {

// Bytes before the entry names: not read, language count, entry count.
constexpr uint64_t LANG_HEADER_SIZE = 12;

struct LanguageState {
    LanguageTable table{0, 0, -1};
    std::vector<const char*> entryNames;
    // Per language: name, region, then the entry texts.
    std::vector<std::vector<const char*>> languages;
};

LanguageState s_state;

bool ReadTexts(const uint8_t* at, uint64_t count, std::vector<const char*>* out)
{
    out->assign(count, nullptr);
    for (uint64_t k = 0; k < count; ++k) {
        if (!GameData_ReadName(Chunk_U32(at + 4 * k), &(*out)[k])) {
            return false;
        }
    }
    return true;
}

}  // namespace

const LanguageTable& Language_Get()
{
    return s_state.table;
}

const char* Language_GetEntryName(int32_t entry)
{
    return entry >= 0 && entry < s_state.table.entryCount ? s_state.entryNames[static_cast<size_t>(entry)] : nullptr;
}

const char* Language_GetName(int32_t language)
{
    return language >= 0 && language < s_state.table.languageCount ? s_state.languages[static_cast<size_t>(language)][0]
                                                                     : nullptr;
}

const char* Language_GetRegion(int32_t language)
{
    return language >= 0 && language < s_state.table.languageCount ? s_state.languages[static_cast<size_t>(language)][1]
                                                                     : nullptr;
}

const char* Language_GetText(int32_t language, int32_t entry)
{
    if (language < 0 || language >= s_state.table.languageCount || entry < 0 || entry >= s_state.table.entryCount) {
        return nullptr;
    }
    return s_state.languages[static_cast<size_t>(language)][2 + static_cast<size_t>(entry)];
}

void Language_Reset()
{
    s_state = LanguageState{};
}

bool Language_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    Language_Reset();
    uint32_t languages = 0;
    uint32_t entries = 0;
    if (!Chunk_ReadU32(payload, length, 4, &languages) || !Chunk_ReadU32(payload, length, 8, &entries)) {
        return false;
    }
    if (static_cast<int32_t>(languages) < 1 || static_cast<int32_t>(entries) < 1) {
        return true;
    }
    const uint64_t perLanguage = 8 + 4ull * entries;
    if (!Chunk_CountFits(length, LANG_HEADER_SIZE, entries, 4) ||
        !Chunk_CountFits(length, LANG_HEADER_SIZE + 4ull * entries, languages, perLanguage)) {
        ErrorConsole->Output("LANG: %u languages of %u entries do not fit in %u bytes\n", languages, entries, length);
        return false;
    }
    bool ok = ReadTexts(payload + LANG_HEADER_SIZE, entries, &s_state.entryNames);
    s_state.languages.resize(languages);
    for (uint32_t l = 0; ok && l < languages; ++l) {
        ok = ReadTexts(payload + LANG_HEADER_SIZE + 4ull * entries + perLanguage * l, 2 + entries, &s_state.languages[l]);
    }
    if (!ok) {
        ErrorConsole->Output("LANG: a text reference lies outside the data file\n");
        Language_Reset();
        return false;
    }
    s_state.table = LanguageTable{static_cast<int32_t>(languages), static_cast<int32_t>(entries), 0};
    return true;
}
