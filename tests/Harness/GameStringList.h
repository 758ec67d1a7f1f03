// GameStringList: a game string list over an image of its own, installed as the game data's strings while it lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Each entry of the image is a u32 length, the text and a zero, as the game file stores its strings.
class GameStringList {
public:
    explicit GameStringList(const std::vector<std::string>& texts);
    ~GameStringList();
    GameStringList(const GameStringList&) = delete;
    GameStringList& operator=(const GameStringList&) = delete;

private:
    std::vector<uint8_t> m_image;
    std::vector<uint32_t> m_offsets;
};
