// ByteCodeGame: entries written by the data-file writer and read back by the loader's CODE reader.
#include "Harness/ByteCodeGame.h"

#include "Files/Code/CCode.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Support/GameData.h"
#include "Harness/Assembler.h"
#include "Harness/DataFileWriter.h"

#include <gtest/gtest.h>

// Gathers code entries, lays them out as a real data image and has the loader read that image
// back, so tests run on the loader's own entry table. Add and AddWords fill m_pending, and Install
// turns the whole list into m_image. The loaded game points into m_image, so the destructor clears
// the entries and the image pointer before the member goes.
ByteCodeGame::ByteCodeGame() = default;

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
    DataFileCode code;
    code.name = name;
    code.words = words;
    code.locals = locals;
    code.argumentWord = argumentWord;
    m_pending.push_back(code);
    // The index is the place in m_pending, which is also the order AddCode writes the entries in.
    return static_cast<int32_t>(m_pending.size() - 1);
}

void ByteCodeGame::Install(bool newFormat)
{
    DataFileWriter writer;
    writer.SetCode(m_pending, newFormat);
    writer.AddCode();
    m_image = writer.Finish();
    GameData_SetImage(m_image.data(), static_cast<uint32_t>(m_image.size()));
    const uint32_t code = DataFile_FindChunk(m_image, "CODE");
    // DataFile_FindChunk gives 0 for a missing chunk. The payload starts 8 bytes after the offset
    // it returns, with the length in the second header word.
    ASSERT_NE(code, 0u);
    // The words are installed as written: tests give old-format entries current opcodes.
    ASSERT_TRUE(CodeChunks_LoadEntries(m_image.data() + code + 8, DataFile_ReadU32(m_image, code + 4), newFormat, false));
    Code_SetGameMode(CodeGameMode::ByteCode);
}
