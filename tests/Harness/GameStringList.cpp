// GameStringList: builds the strings' image and hands it to the game data, taking it back at the end.
#include "Harness/GameStringList.h"

#include "Files/Support/GameData.h"

GameStringList::GameStringList(const std::vector<std::string>& texts)
{
    for (const std::string& text : texts) {
        m_offsets.push_back(static_cast<uint32_t>(m_image.size()));
        const auto length = static_cast<uint32_t>(text.size());
        m_image.insert(m_image.end(), reinterpret_cast<const uint8_t*>(&length),
                       reinterpret_cast<const uint8_t*>(&length) + sizeof length);
        m_image.insert(m_image.end(), text.begin(), text.end());
        m_image.push_back(0);
    }
    m_image.push_back(0);
    GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
    GameData_SetStrings(m_offsets.data(), static_cast<uint32_t>(m_offsets.size()));
}

GameStringList::~GameStringList()
{
    GameData_SetStrings(nullptr, 0);
    GameData_SetImage(nullptr, 0);
}
