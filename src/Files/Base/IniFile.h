// IniFile: an INI text parsed into sections and keys, looked up by name, visited in file order.
#pragma once

#include "Files/Runner/RunnerFiles.h"

#include <cstdint>
#include <map>
#include <string>

struct IniKey {
    std::string key;
    std::string value;
    int32_t position;
};

struct IniSection {
    std::string name;
    int32_t position;
    int32_t keyCounter;
    std::map<std::string, IniKey> keys;
};

class IniFile {
public:
    // With load set, reads the whole file first: with bundleOnly from the bundle, else from the save
    // area when it exists there and from the bundle otherwise; a missing file gives an empty INI.
    IniFile(const char* name, bool load, bool bundleOnly);
    IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Parses a copy of the text (no name).
    void ParseText(const char* text, size_t length);

    const IniKey* GetValue(const char* section, const char* key) const;
    // The value text of a key, or null.
    const char* GetValueText(const char* section, const char* key) const;
    const IniSection* FindSection(const char* name) const;
    // Sections in the order they first appeared.
    const IniSection* FirstSection() const;
    const IniSection* NextSection(const IniSection* section) const;
    static const char* GetSectionValue(const IniSection* section, const char* key);

    int32_t LineCount() const { return m_lines; }

private:
    void Parse();
    void SkipSpaceAndComments();
    bool ReadSection(std::string* name);
    bool ReadKeyValue(std::string* key, std::string* value);
    IniSection* AddSection(const std::string& name);

    std::string m_name;
    std::string m_text;
    size_t m_position = 0;
    int32_t m_lines = 0;
    int32_t m_sectionCounter = 0;
    std::map<std::string, IniSection> m_sections;
};
