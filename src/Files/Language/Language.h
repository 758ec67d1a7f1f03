// The language table of the LANG chunk.
#pragma once

#include <cstdint>

struct LanguageTable {
    int32_t languageCount;
    int32_t entryCount;
    int32_t current;  // 0 when a table was loaded, -1 when none
};

const LanguageTable& Language_Get();
// Entry name k, or null.
const char* Language_GetEntryName(int32_t entry);
// Language l's name, region and text of entry k, or null.
const char* Language_GetName(int32_t language);
const char* Language_GetRegion(int32_t language);
const char* Language_GetText(int32_t language, int32_t entry);
void Language_Reset();
// LANG chunk loader; false when the counts run past the payload or a text reference is damaged.
bool Language_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
