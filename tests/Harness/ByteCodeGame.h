// ByteCodeGame: assembled code entries written as a game data image and installed as the loaded game.
#pragma once

#include "Files/Code/CodeEntryTable.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DataFileCode;

// Add entries, then Install: the data-file writer lays them out as a CODE chunk, the image becomes
// the loaded game data, the loader's entry table is installed, and the game mode is byte code.
// Destroy code blocks made from it before the game goes.
class ByteCodeGame {
public:
    ByteCodeGame();
    ~ByteCodeGame();
    ByteCodeGame(const ByteCodeGame&) = delete;
    ByteCodeGame& operator=(const ByteCodeGame&) = delete;

    // Adds an entry assembled from text (the test fails on a mistake); returns its code index.
    int32_t Add(const char* name, std::string_view text, uint16_t locals = 0, uint16_t argumentWord = 0);
    int32_t AddWords(const char* name, const std::vector<uint32_t>& words, uint16_t locals = 0, uint16_t argumentWord = 0);

    // Installs the game. The older format has no locals or argument fields of its own: the loader
    // reads them from the entry's first code word, as that format places them.
    void Install(bool newFormat = true);

    const CodeEntry& Entry(int32_t index) const { return *CodeEntry_Get(index); }

private:
    std::vector<DataFileCode> m_pending;
    std::vector<uint8_t> m_image;
};
