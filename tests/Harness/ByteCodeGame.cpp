// ByteCodeGame: lays assembled entries into one image and installs it as the loaded game.
#include "Harness/ByteCodeGame.h"

#include "Files/Code/CCode.h"
#include "Files/Runner/GameData.h"
#include "Harness/Assembler.h"

#include <algorithm>

ByteCodeGame::~ByteCodeGame()
{
    CodeEntry_Clear();
    GameData_SetImage(nullptr, 0);
    Code_SetGameMode(CodeGameMode::None);
}

int32_t ByteCodeGame::Add(const char* name, std::string_view text, uint16_t locals, uint16_t argumentWord)
{
    return AddWords(name, Asm_Words(text), locals, argumentWord);
}

int32_t ByteCodeGame::AddWords(const char* name, const std::vector<uint32_t>& words, uint16_t locals, uint16_t argumentWord)
{
    m_names.emplace_back(name);
    m_pending.push_back(Pending{words, locals, argumentWord});
    return static_cast<int32_t>(m_pending.size() - 1);
}

void ByteCodeGame::Install(bool newFormat)
{
    size_t total = 0;
    for (const Pending& pending : m_pending) {
        total += pending.words.size();
    }
    // One spare word so that even an empty game has an image to point into.
    m_image.assign(total + 1, 0);
    m_entries.clear();
    size_t at = 0;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const Pending& pending = m_pending[i];
        std::copy(pending.words.begin(), pending.words.end(), m_image.begin() + static_cast<std::ptrdiff_t>(at));
        CodeEntry entry{};
        entry.name = m_names[i].c_str();
        entry.words = m_image.data() + at;
        entry.size = static_cast<uint32_t>(pending.words.size() * 4);
        entry.locals = pending.locals;
        entry.argumentWord = pending.argumentWord;
        m_entries.push_back(entry);
        at += pending.words.size();
    }
    GameData_SetImage(reinterpret_cast<const uint8_t*>(m_image.data()), static_cast<uint32_t>(m_image.size() * 4));
    CodeEntry_SetTable(m_entries.data(), static_cast<int32_t>(m_entries.size()), newFormat);
    Code_SetGameMode(CodeGameMode::ByteCode);
}
