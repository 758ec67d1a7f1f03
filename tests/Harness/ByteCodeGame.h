// ByteCodeGame: assembled code entries laid out in one game data image and installed as the loaded game.
#pragma once

#include "Files/Code/CodeEntryTable.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Add entries, then Install: the image becomes the loaded game data, its entries the code entry
// table, and the game mode byte code. Destroy code blocks made from it before the game goes.
class ByteCodeGame {
public:
    ByteCodeGame() = default;
    ~ByteCodeGame();
    ByteCodeGame(const ByteCodeGame&) = delete;
    ByteCodeGame& operator=(const ByteCodeGame&) = delete;

    // Adds an entry assembled from text (the test fails on a mistake); returns its code index.
    int32_t Add(const char* name, std::string_view text, uint16_t locals = 0, uint16_t argumentWord = 0);
    int32_t AddWords(const char* name, const std::vector<uint32_t>& words, uint16_t locals = 0, uint16_t argumentWord = 0);

    // Installs the game; in the older format code blocks do not take locals, arguments and offsets.
    void Install(bool newFormat = true);

    const CodeEntry& Entry(int32_t index) const { return m_entries[static_cast<size_t>(index)]; }

private:
    struct Pending {
        std::vector<uint32_t> words;
        uint16_t locals;
        uint16_t argumentWord;
    };

    std::deque<std::string> m_names;
    std::vector<Pending> m_pending;
    std::vector<uint32_t> m_image;
    std::vector<CodeEntry> m_entries;
};
