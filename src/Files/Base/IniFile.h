// IniFile: an INI text parsed into sections and keys, looked up by name, visited in file order.
#pragma once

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

    // Changes: set marks the INI changed and creates the section and key as needed (in stored-position
    // order); "SYSTEM_COMMAND" / "INI_FILE_FLUSH" / "NOW" serialises instead. False for a missing
    // section or key text, and (with a warning) for texts that would not read back the same.
    bool SetValue(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);
    // The INI as text, sections and keys in the order they were first stored; a changed INI with a name
    // is written to the save area and stays changed when the write fails.
    std::string Serialise();
    bool Changed() const { return m_changed; }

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
    // The next mark at or after a place: searched again only once the parse has passed the one
    // found, so a text that lacks the mark is not searched from each of its bytes.
    struct NextMark {
        size_t at = 0;  // npos: none is left
        bool searched = false;
    };
    size_t Next(NextMark* mark, char c, size_t from);
    IniSection* AddSection(const std::string& name);
    IniSection* FindOrCreateSection(const std::string& name);

    std::string m_name;
    std::string m_text;
    size_t m_position = 0;
    NextMark m_nextEquals;
    NextMark m_nextClose;
    int32_t m_lines = 0;
    int32_t m_sectionCounter = 0;
    bool m_changed = false;
    std::map<std::string, IniSection> m_sections;
};
