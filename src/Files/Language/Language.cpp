// The language table: texts resolved into the image, counts bounded by the payload.
#include "Files/Language/Language.h"

#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/DataReader.h"
#include "Files/Support/GameData.h"
#include "Platform/Console.h"

#include <vector>

namespace {

// Bytes before the entry names: not read, language count, entry count.
constexpr uint64_t LANG_HEADER_SIZE = 12;

// Everything one load produces. The counts in table are the bounds the getters test, and they stay
// 0 until both vectors are filled, so a getter never indexes a half-built table.
struct LanguageState {
    LanguageTable table{0, 0, -1};
    std::vector<const char*> entryNames;
    // Per language: name, region, then the entry texts.
    std::vector<std::vector<const char*>> languages;
};

LanguageState s_state;

// count text references from the payload offset, each resolved in the image.
void ReadTexts(DataReader& chunk, uint64_t at, uint64_t count, std::vector<const char*>* out)
{
    out->assign(count, nullptr);
    // Stops at the first failed read and leaves the later slots null; Language_Load tests the
    // reader afterwards and drops them all.
    for (uint64_t k = 0; k < count && chunk.Ok(); ++k) {
        (*out)[k] = chunk.Name(chunk.U32(at + 4 * k, "a text reference"), "a text");
    }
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
    // Slots 0 and 1 hold the name and the region, so the text of entry 3 is at index 5.
    return s_state.languages[static_cast<size_t>(language)][2 + static_cast<size_t>(entry)];
}

void Language_Reset()
{
    s_state = LanguageState{};
}

bool Language_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    // The old table goes first: after a failed load there is no table, not the previous one.
    Language_Reset();
    DataReader chunk("LANG", payload, length);
    const uint32_t languages = chunk.U32(4, "the language count");
    const uint32_t entries = chunk.U32(8, "the entry count");
    if (!chunk.Ok()) {
        return false;
    }
    // A count of zero, or one that is negative as a signed number, is not an error: the load
    // succeeds and the table stays empty with current at -1.
    if (static_cast<int32_t>(languages) < 1 || static_cast<int32_t>(entries) < 1) {
        return true;
    }
    // A language is two references plus one per entry, 4 bytes each. With 3 entries that is 20
    // bytes, and the languages start at 12 + 12 = 24. The 64-bit sums keep a large entry count
    // from wrapping.
    const uint64_t perLanguage = 8 + 4ull * entries;
    const uint64_t languagesAt = LANG_HEADER_SIZE + 4ull * entries;
    // Both ranges are tested before a vector is sized from the counts.
    chunk.Records(LANG_HEADER_SIZE, entries, 4, "the entry names");
    chunk.Records(languagesAt, languages, perLanguage, "the languages");
    if (!chunk.Ok()) {
        return false;
    }
    ReadTexts(chunk, LANG_HEADER_SIZE, entries, &s_state.entryNames);
    s_state.languages.resize(languages);
    for (uint32_t l = 0; chunk.Ok() && l < languages; ++l) {
        ReadTexts(chunk, languagesAt + perLanguage * l, 2ull + entries, &s_state.languages[l]);
    }
    if (!chunk.Ok()) {
        Language_Reset();
        return false;
    }
    // Set last, since the counts open the vectors to the getters.
    s_state.table = LanguageTable{static_cast<int32_t>(languages), static_cast<int32_t>(entries), 0};
    return true;
}
