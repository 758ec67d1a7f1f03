// CSV text scanning: row counting, splitting the text into rows in place, and reading fields.
#pragma once

// Rows of CSV data, scanned to the length or the first zero byte. Blank lines are not rows and line
// breaks inside double quotes do not end rows; empty data has no rows.
int Csv_CountRows(const char* data, int length);

// Marks the start of each of the rowCount rows (counted as Csv_CountRows does) and overwrites every
// line break outside quotes with a zero byte, so each row becomes a text of its own. Returns an array
// of rowCount row starts from the memory manager (the caller frees it), or null for no data or rows.
char** Csv_SplitRows(char* text, int rowCount, int length);

// Fields of a row: 1 plus the commas outside quotes.
int Csv_CountFields(const char* row);

// Copies the field that starts at position into field (room for the row's length + 1 bytes): quotes
// are dropped and a doubled quote inside quotes gives one. Returns where the next field starts, or
// null when this was the row's last field.
const char* Csv_ReadField(const char* position, char* field);
