// Loading a CSV file into a ds_grid: the file from the save area or the bundle, split in place.
#include "Files/DS/DsCsv.h"

#include <cstring>
#include <vector>

#include "Files/Base/LoadSave.h"
#include "Files/DS/CDS_Grid.h"
#include "Files/DS/DsStore.h"
#include "Files/Support/Support_Csv.h"
#include "Platform/MemoryManager.h"

namespace {

// Turns one CSV file into a grid of string cells. Csv_LoadGrid reads the whole file into one
// buffer, gets a table of row starts, sizes the grid from the first row and the row count, and
// hands each row to FillRow, which copies it out field by field. Both buffers must stay allocated
// until that loop ends.
constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

char* ReadCsvFile(const char* fileName, uint32_t* size)
{
    if (LoadSave_SaveFileExists(fileName)) {
        return static_cast<char*>(LoadSave_ReadSaveFile(fileName, size));
    }
    if (LoadSave_BundleFileExists(fileName)) {
        return static_cast<char*>(LoadSave_ReadBundleFile(fileName, size));
    }
    return nullptr;
}

void FillRow(CDS_Grid* grid, int32_t y, const char* row)
{
    // One buffer serves every field of the row, sized for the case where a single field takes up
    // the whole row, plus the terminator.
    std::vector<char> field(std::strlen(row) + 1);
    const char* position = row;
    // An empty row still makes one pass, because position starts out non-null.
    for (int32_t x = 0; position != nullptr; ++x) {
        position = Csv_ReadField(position, field.data());
        grid->SetCellString(x, y, field.data());
    }
}

}  // namespace

int32_t Csv_LoadGrid(const char* fileName)
{
    uint32_t size = 0;
    char* data = ReadCsvFile(fileName, &size);
    if (data == nullptr) {
        return -1;
    }
    // text may move past the mark, while data keeps the address MEMORY_FREE needs.
    char* text = data;
    if (size >= sizeof(kByteOrderMark) && std::memcmp(text, kByteOrderMark, sizeof(kByteOrderMark)) == 0) {
        text += sizeof(kByteOrderMark);
        size -= sizeof(kByteOrderMark);
    }
    const int rows = Csv_CountRows(text, static_cast<int>(size));
    char** starts = rows > 0 ? Csv_SplitRows(text, rows, static_cast<int>(size)) : nullptr;
    if (starts == nullptr) {
        MEMORY_FREE(data);
        return -1;
    }
    const RValue ref = CreateDsGrid(Csv_CountFields(starts[0]), rows);
    CDS_Grid* grid = DS_FindGrid(ref.i32);
    for (int32_t y = 0; grid != nullptr && y < rows; ++y) {
        FillRow(grid, y, starts[y]);
    }
    MEMORY_FREE(starts);
    MEMORY_FREE(data);
    return ref.i32;
}
