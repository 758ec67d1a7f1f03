// CSV scanner shared by row counting and row splitting, and the field reader.
#include "Files/Support/Support_Csv.h"

#include "Platform/MemoryManager.h"

namespace {

// What one byte of the data means for the rows.
struct CsvByte {
    bool startsRow = false;  // the first byte of a row (an opening quote included)
    bool endsRow = false;  // a line break that ends a row with content
    bool lineBreak = false;  // a CR or LF outside quotes
};

// Quote and line state of the scan.
struct CsvScanner {
    bool inQuotes = false;
    bool afterCR = false;
    bool atLineStart = true;
    int quoteRun = 0;

    CsvByte Step(char byte, bool nextIsQuote)
    {
        CsvByte result;
        if (inQuotes) {
            // Quotes close at the end of an odd run of double quotes; doubled ones stay inside.
            quoteRun = byte == '"' ? quoteRun + 1 : 0;
            if (quoteRun % 2 == 1 && !nextIsQuote) {
                inQuotes = false;
                quoteRun = 0;
            }
            return result;
        }
        if (byte == '\r' || byte == '\n') {
            result.lineBreak = true;
            result.endsRow = !afterCR && !atLineStart;
            afterCR = byte == '\r';
            atLineStart = byte == '\n';
            return result;
        }
        result.startsRow = afterCR || atLineStart;
        afterCR = false;
        atLineStart = false;
        if (byte == '"') {
            inQuotes = true;
            quoteRun = 0;
        }
        return result;
    }

    bool InRow() const { return !afterCR && !atLineStart; }
};

bool NextIsQuote(const char* p, const char* end)
{
    return p + 1 < end && p[1] == '"';
}

}  // namespace

int Csv_CountRows(const char* data, int length)
{
    if (data == nullptr || length <= 0) {
        return 0;
    }
    const char* end = data + length;
    CsvScanner scanner;
    int rows = 0;
    for (const char* p = data; p < end && *p != 0; ++p) {
        rows += scanner.Step(*p, NextIsQuote(p, end)).endsRow ? 1 : 0;
    }
    return rows + (scanner.InRow() ? 1 : 0);
}

char** Csv_SplitRows(char* text, int rowCount, int length)
{
    if (text == nullptr || length <= 0 || rowCount <= 0) {
        return nullptr;
    }
    char** rows = static_cast<char**>(MEMORY_ALLOC(sizeof(char*) * static_cast<size_t>(rowCount)));
    if (rows == nullptr) {
        return nullptr;
    }
    char* end = text + length;
    CsvScanner scanner;
    int found = 0;
    // The whole text is scanned, so the line break after the last row is cut off too.
    for (char* p = text; p < end && *p != 0; ++p) {
        const CsvByte byte = scanner.Step(*p, NextIsQuote(p, end));
        if (byte.startsRow && found < rowCount) {
            rows[found++] = p;
        }
        if (byte.lineBreak) {
            *p = 0;
        }
    }
    static char emptyRow[1] = {0};
    while (found < rowCount) {
        rows[found++] = emptyRow;  // only when the count was not made from this text
    }
    return rows;
}

int Csv_CountFields(const char* row)
{
    CsvScanner scanner;
    int fields = 1;
    for (const char* p = row; *p != 0; ++p) {
        const bool outside = !scanner.inQuotes;
        scanner.Step(*p, p[1] == '"');
        fields += (outside && *p == ',') ? 1 : 0;
    }
    return fields;
}

const char* Csv_ReadField(const char* position, char* field)
{
    bool inQuotes = false;
    const char* p = position;
    char* out = field;
    for (;; ++p) {
        const char c = *p;
        if (c == 0) {
            *out = 0;
            return nullptr;
        }
        if (!inQuotes) {
            if (c == ',') {
                *out = 0;
                return p + 1;
            }
            if (c == '"') {
                inQuotes = true;
            } else {
                *out++ = c;
            }
        } else if (c == '"') {
            if (p[1] == '"') {
                *out++ = '"';
                ++p;
            } else {
                inQuotes = false;
            }
        } else {
            *out++ = c;
        }
    }
}
