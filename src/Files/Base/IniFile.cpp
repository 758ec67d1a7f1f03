// IniFile parsing: sections from "[" to "]", keys to "=", quoted or comment-ended values; the first of a repeated name wins.
#include "Files/Base/IniFile.h"

#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {

bool IsSkipped(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';';
}

}  // namespace

IniFile::IniFile() = default;

IniFile::IniFile(const char* name, bool load, bool bundleOnly)
{
    m_name = name != nullptr ? name : "";
    if (!load || name == nullptr) {
        return;
    }
    uint32_t size = 0;
    char* block = nullptr;
    if (!bundleOnly && LoadSave_SaveFileExists(name)) {
        block = static_cast<char*>(LoadSave_ReadSaveFile(name, &size));
    } else {
        block = static_cast<char*>(LoadSave_ReadBundleFile(name, &size));
    }
    if (block != nullptr) {
        m_text.assign(block, size);
        MEMORY_FREE(block);
    }
    Parse();
}

void IniFile::ParseText(const char* text, size_t length)
{
    m_text.assign(text != nullptr ? text : "", text != nullptr ? length : 0);
    Parse();
}

void IniFile::SkipSpaceAndComments()
{
    while (m_position < m_text.size() && IsSkipped(m_text[m_position])) {
        const char c = m_text[m_position];
        if (c == '#' || c == ';') {
            while (m_position < m_text.size() && m_text[m_position] != '\n' && m_text[m_position] != '\r') {
                ++m_position;
            }
            if (m_position < m_text.size() && m_text[m_position] == '\r') {
                ++m_position;
            }
            if (m_position < m_text.size() && m_text[m_position] == '\n') {
                ++m_position;
            }
            ++m_lines;
            continue;
        }
        if (c == '\n') {
            ++m_lines;
        }
        ++m_position;
    }
}

bool IniFile::ReadSection(std::string* name)
{
    SkipSpaceAndComments();
    const size_t open = m_text.find('[', m_position);
    if (open == std::string::npos) {
        m_position = m_text.size();
        return false;
    }
    const size_t close = m_text.find(']', open + 1);
    if (close == std::string::npos) {
        m_position = m_text.size();
        return false;
    }
    *name = m_text.substr(open + 1, close - open - 1);
    m_position = close + 1;
    return true;
}

bool IniFile::ReadKeyValue(std::string* key, std::string* value)
{
    SkipSpaceAndComments();
    if (m_position >= m_text.size() || m_text[m_position] == '[') {
        return false;
    }
    const size_t equals = m_text.find('=', m_position);
    if (equals == std::string::npos) {
        m_position = m_text.size();
        return false;
    }
    size_t keyEnd = equals;
    while (keyEnd > m_position && IsSkipped(m_text[keyEnd - 1])) {
        --keyEnd;
    }
    *key = m_text.substr(m_position, keyEnd - m_position);
    m_position = equals + 1;
    const int32_t linesBefore = m_lines;
    SkipSpaceAndComments();
    if (m_lines != linesBefore) {
        return false;  // "key=" at a line end: the key is dropped
    }
    value->clear();
    if (m_position < m_text.size() && (m_text[m_position] == '"' || m_text[m_position] == '\'')) {
        const char quote = m_text[m_position++];
        const size_t start = m_position;
        while (m_position < m_text.size() && m_text[m_position] != quote && m_text[m_position] != '\r' &&
               m_text[m_position] != '\n') {
            ++m_position;
        }
        *value = m_text.substr(start, m_position - start);
        while (m_position < m_text.size() && m_text[m_position] != '\r' && m_text[m_position] != '\n') {
            ++m_position;
        }
        return true;
    }
    const size_t start = m_position;
    while (m_position < m_text.size() && std::strchr("\r\n#;", m_text[m_position]) == nullptr) {
        ++m_position;
    }
    size_t end = m_position;
    while (end > start && (m_text[end - 1] == ' ' || m_text[end - 1] == '\t')) {
        --end;
    }
    *value = m_text.substr(start, end - start);
    return true;
}

IniSection* IniFile::AddSection(const std::string& name)
{
    const int32_t position = m_sectionCounter++;
    auto [found, added] = m_sections.try_emplace(name, IniSection{name, position, 0, {}});
    // A repeated section stays current, but its keys go nowhere.
    return added ? &found->second : nullptr;
}

void IniFile::Parse()
{
    m_position = m_text.size() >= 3 && std::memcmp(m_text.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    std::string name;
    IniSection* current = ReadSection(&name) ? AddSection(name) : nullptr;
    while (m_position < m_text.size()) {
        std::string key;
        std::string value;
        const size_t before = m_position;
        if (ReadKeyValue(&key, &value)) {
            if (current != nullptr) {
                const int32_t position = current->keyCounter++;
                current->keys.try_emplace(key, IniKey{key, value, position});
            }
        } else if (m_position < m_text.size() && m_text[m_position] == '[') {
            current = ReadSection(&name) ? AddSection(name) : nullptr;
        } else if (m_position == before) {
            ++m_position;  // nothing readable here: step over it
        }
    }
    m_text.clear();
    m_text.shrink_to_fit();
}

const IniSection* IniFile::FindSection(const char* name) const
{
    auto found = m_sections.find(name != nullptr ? name : "");
    return found != m_sections.end() ? &found->second : nullptr;
}

const IniKey* IniFile::GetValue(const char* section, const char* key) const
{
    const IniSection* found = FindSection(section);
    if (found == nullptr || key == nullptr) {
        return nullptr;
    }
    auto entry = found->keys.find(key);
    return entry != found->keys.end() ? &entry->second : nullptr;
}

const char* IniFile::GetValueText(const char* section, const char* key) const
{
    const IniKey* found = GetValue(section, key);
    return found != nullptr ? found->value.c_str() : nullptr;
}

const IniSection* IniFile::FirstSection() const
{
    const IniSection* first = nullptr;
    for (const auto& [name, section] : m_sections) {
        if (first == nullptr || section.position < first->position) {
            first = &section;
        }
    }
    return first;
}

const IniSection* IniFile::NextSection(const IniSection* current) const
{
    const IniSection* next = nullptr;
    for (const auto& [name, section] : m_sections) {
        if (section.position > current->position && (next == nullptr || section.position < next->position)) {
            next = &section;
        }
    }
    return next;
}

const char* IniFile::GetSectionValue(const IniSection* section, const char* key)
{
    auto found = section->keys.find(key);
    return found != section->keys.end() ? found->second.value.c_str() : nullptr;
}

IniFile* IniFile_Load(const char* path, bool bundleOnly)
{
    return new IniFile(path, true, bundleOnly);
}

void IniFile_Free(IniFile* ini)
{
    delete ini;
}

const char* IniFile_GetValueText(const IniFile* ini, const char* section, const char* key)
{
    return ini != nullptr ? ini->GetValueText(section, key) : nullptr;
}

int32_t IniFile_SectionCount(const IniFile* ini)
{
    int32_t count = 0;
    for (const IniSection* s = ini != nullptr ? ini->FirstSection() : nullptr; s != nullptr; s = ini->NextSection(s)) {
        ++count;
    }
    return count;
}

const char* IniFile_GetSectionValueText(const IniFile* ini, int32_t section, const char* key)
{
    const IniSection* s = ini != nullptr ? ini->FirstSection() : nullptr;
    for (int32_t k = 0; s != nullptr && k < section; ++k) {
        s = ini->NextSection(s);
    }
    return s != nullptr ? IniFile::GetSectionValue(s, key) : nullptr;
}
