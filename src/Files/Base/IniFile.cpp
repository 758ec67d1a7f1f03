// IniFile parsing: sections from "[" to "]", keys to "=", quoted or comment-ended values; the first of a repeated name wins.
#include "Files/Base/IniFile.h"

#include "Files/Base/LoadSave.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Parses INI text into maps of sections and keys and writes them back in file order. The loading
// constructor and ParseText fill m_text and call Parse, which moves m_position forward through
// ReadSection and ReadKeyValue and finally drops the text. The maps sort by name, so each section
// and key carries a position number for output and for walking sections. Setting and deleting
// change only memory and raise m_changed; Serialise, called directly or through SetValue's flush
// command, writes the save file if that flag is set and the file has a name.
bool IsSkipped(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';';
}

// SetValue takes this section as a command: it stores nothing under it, and the key and value
// below make it write the file.
constexpr const char* INI_COMMAND_SECTION = "SYSTEM_COMMAND";
constexpr const char* INI_FLUSH_KEY = "INI_FILE_FLUSH";
constexpr const char* INI_FLUSH_VALUE = "NOW";

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// Why a text cannot be written so that it reads back the same, or null when it can.
const char* Unwritable(const std::string& section, const std::string& key, const std::string& value)
{
    // The parser ends a section name at the first ']', so "a]b" would read back as "a".
    if (HasLineBreak(section) || section.find(']') != std::string::npos) {
        return "section";
    }
    // The parser splits at the first '=', trims skipped characters from both ends of a key and
    // takes a leading '[' for a section.
    if (key.empty() || HasLineBreak(key) || key.find('=') != std::string::npos || IsSkipped(key.front()) ||
        IsSkipped(key.back()) || key.front() == '[') {
        return "key";
    }
    // Serialise encloses a value in one kind of quote and has no escapes, so a value may hold
    // either kind but not both.
    if (HasLineBreak(value) ||
        (value.find('"') != std::string::npos && value.find('\'') != std::string::npos)) {
        return "value";
    }
    return nullptr;
}

template <typename Entry>
std::vector<const Entry*> ByPosition(const std::map<std::string, Entry>& map)
{
    // The pointers lead into the map, so it must not lose entries while the list is in use.
    std::vector<const Entry*> entries;
    entries.reserve(map.size());
    for (const auto& [name, entry] : map) {
        entries.push_back(&entry);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->position < b->position; });
    return entries;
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
    // A file that could not be read leaves the text empty, which parses to no sections.
    Parse();
}

void IniFile::ParseText(const char* text, size_t length)
{
    // Parse does not clear the maps, so sections already held stay, and the keys of a same-named
    // section in the new text are dropped.
    m_text.assign(text != nullptr ? text : "", text != nullptr ? length : 0);
    Parse();
}

void IniFile::SkipSpaceAndComments()
{
    while (m_position < m_text.size() && IsSkipped(m_text[m_position])) {
        const char c = m_text[m_position];
        if (c == '#' || c == ';') {
            // A comment takes its line end with it, and "\r\n" counts as one line. ReadKeyValue
            // compares m_lines to learn whether a value was missing.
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

// A megabyte without the mark searched from every byte took hours.
size_t IniFile::Next(NextMark* mark, char c, size_t from)
{
    // Searches again only when the remembered mark lies behind from. In "a=1" the first search
    // finds 1, the next one from 2 finds nothing, and that answer then stands for the rest of the
    // text. This holds only while from moves forward through one unchanged text.
    if (!mark->searched || (mark->at != std::string::npos && mark->at < from)) {
        mark->at = m_text.find(c, from);
        mark->searched = true;
    }
    return mark->at;
}

bool IniFile::ReadSection(std::string* name)
{
    SkipSpaceAndComments();
    // Looks ahead from the current position, so whatever stands before the first '[' is passed
    // over. For "[a b]" open is 0 and close is 4, which gives the three characters "a b".
    const size_t open = m_text.find('[', m_position);
    const size_t close = open != std::string::npos ? Next(&m_nextClose, ']', open + 1) : std::string::npos;
    if (close == std::string::npos) {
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
    const size_t equals = Next(&m_nextEquals, '=', m_position);
    if (equals == std::string::npos) {
        return false;  // the parse loop steps over the byte, so later sections are still found
    }
    // Trims backwards from the '=': in "name = 5" equals is 5 and keyEnd moves back to 4, which
    // leaves "name".
    size_t keyEnd = equals;
    while (keyEnd > m_position && IsSkipped(m_text[keyEnd - 1])) {
        --keyEnd;
    }
    *key = m_text.substr(m_position, keyEnd - m_position);
    m_position = equals + 1;
    // Without this comparison the skip would run on to the next line and take the next key as the
    // value. A comment counts as a line too, so "key=;note" is dropped as well.
    const int32_t linesBefore = m_lines;
    SkipSpaceAndComments();
    if (m_lines != linesBefore) {
        return false;  // "key=" at a line end: the key is dropped
    }
    // A "key=" that ends the text without a line break gets this far and is kept with an empty
    // value.
    value->clear();
    if (m_position < m_text.size() && (m_text[m_position] == '"' || m_text[m_position] == '\'')) {
        const char quote = m_text[m_position++];
        const size_t start = m_position;
        // A missing closing quote ends the value at the line end. Inside quotes '#' and ';' are
        // ordinary characters.
        while (m_position < m_text.size() && m_text[m_position] != quote && m_text[m_position] != '\r' &&
               m_text[m_position] != '\n') {
            ++m_position;
        }
        *value = m_text.substr(start, m_position - start);
        // Anything after the closing quote is ignored: a="1" x gives 1.
        while (m_position < m_text.size() && m_text[m_position] != '\r' && m_text[m_position] != '\n') {
            ++m_position;
        }
        return true;
    }
    const size_t start = m_position;
    // strchr also matches the terminating zero, so a zero byte ends the value just as a line break
    // or comment does.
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
    // A repeated section uses up a number too. Gaps do no harm, because positions are only
    // compared.
    const int32_t position = m_sectionCounter++;
    auto [found, added] = m_sections.try_emplace(name, IniSection{name, position, 0, {}});
    // A repeated section stays current, but its keys go nowhere.
    return added ? &found->second : nullptr;
}

void IniFile::Parse()
{
    // Steps over a UTF-8 byte order mark, which would otherwise count as text.
    m_position = m_text.size() >= 3 && std::memcmp(m_text.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    // Marks remembered from an earlier text would be offsets into the wrong one.
    m_nextEquals = NextMark{};
    m_nextClose = NextMark{};
    std::string name;
    // Keys before the first section belong to none and are skipped. While current is null, keys
    // are still read, to move forward, but not stored.
    IniSection* current = ReadSection(&name) ? AddSection(name) : nullptr;
    while (m_position < m_text.size()) {
        std::string key;
        std::string value;
        const size_t before = m_position;
        if (ReadKeyValue(&key, &value)) {
            if (current != nullptr) {
                const int32_t position = current->keyCounter++;
                if (current->keys.find(key) == current->keys.end()) {
                    current->keys.emplace(key, IniKey{key, std::move(value), position});
                }
            }
        } else if (m_position < m_text.size() && m_text[m_position] == '[' && ReadSection(&name)) {
            current = AddSection(name);
        }
        if (m_position == before) {
            ++m_position;  // nothing readable here: every pass consumes at least one byte
        }
    }
    // Keys and values are copies, so the text's memory can go.
    m_text.clear();
    m_text.shrink_to_fit();
}

IniSection* IniFile::FindOrCreateSection(const std::string& name)
{
    auto found = m_sections.find(name);
    if (found != m_sections.end()) {
        return &found->second;
    }
    // Never null here: AddSection returns null only for a name that exists, and that was ruled out
    // above.
    return AddSection(name);
}

bool IniFile::SetValue(const char* section, const char* key, const char* value)
{
    // Set before the command check, because Serialise writes the file only when this flag is set.
    m_changed = true;
    if (section != nullptr && std::strcmp(section, INI_COMMAND_SECTION) == 0) {
        if (key != nullptr && value != nullptr && std::strcmp(key, INI_FLUSH_KEY) == 0 &&
            std::strcmp(value, INI_FLUSH_VALUE) == 0) {
            Serialise();
        }
        return true;
    }
    if (section == nullptr || key == nullptr) {
        return false;
    }
    const std::string text = value != nullptr ? value : "";
    if (const char* what = Unwritable(section, key, text)) {
        ErrorConsole->Output("INI: the %s of [%s] %s cannot be written so that it reads back; not written\n", what,
                             section, key);
        return false;
    }
    IniSection* target = FindOrCreateSection(section);
    // An existing key keeps its position, so changing a value does not move its line in the file.
    auto [entry, added] = target->keys.try_emplace(key, IniKey{key, text, target->keyCounter});
    if (added) {
        ++target->keyCounter;
    } else {
        entry->second.value = text;
    }
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key)
{
    m_changed = true;
    auto found = m_sections.find(section != nullptr ? section : "");
    // A null section name stands for the empty one. The section stays even when its last key goes,
    // and is still written as a bare header.
    return found != m_sections.end() && key != nullptr && found->second.keys.erase(key) > 0;
}

bool IniFile::DeleteSection(const char* section)
{
    m_changed = true;
    return section != nullptr && m_sections.erase(section) > 0;
}

std::string IniFile::Serialise()
{
    std::string text;
    for (const IniSection* section : ByPosition(m_sections)) {
        text += "[" + section->name + "]\r\n";
        for (const IniKey* key : ByPosition(section->keys)) {
            // A value holding a double quote goes in apostrophes, which the parser reads the same way.
            const char quote = key->value.find('"') != std::string::npos ? '\'' : '"';
            text += key->key + "=" + quote + key->value + quote + "\r\n";
        }
    }
    if (m_changed && !m_name.empty()) {
        // A failed write leaves the flag set, so the next call tries again.
        m_changed = !LoadSave_WriteSaveFile(m_name.c_str(), text.data(), static_cast<uint32_t>(text.size()));
    } else {
        m_changed = false;
    }
    return text;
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
    // The pointer leads into the map and holds until that key or its section is deleted.
    return entry != found->keys.end() ? &entry->second : nullptr;
}

const char* IniFile::GetValueText(const char* section, const char* key) const
{
    const IniKey* found = GetValue(section, key);
    // The text belongs to the entry, so the pointer must not be kept across a SetValue or a delete
    // of that key.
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
        // Picks the smallest position above the current one: with 0, 2 and 5, the step from 0
        // gives 2, and from 5 null. Gaps left by deleted sections therefore do not matter, but
        // current must not be null.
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
