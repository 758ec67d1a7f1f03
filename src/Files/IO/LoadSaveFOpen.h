// File handles in the fopen style: the whole file held in a grow buffer, written back whole on close.
#pragma once

#include <cstddef>
#include <cstdint>

class IBuffer;

struct LoadSaveFile {
    IBuffer* buffer;  // position = file position, size = end of file
    bool text;        // the mode held 't'
    char* name;       // heap copy, only for handles opened for writing
    bool writeBack;   // closing writes the buffer to name
};

// Opens a resolved name with fopen mode letters; null for a read-only mode and a missing file.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode);
// A read handle over a copy of length bytes: no byte-order mark skipped, never written back.
LoadSaveFile* LoadSave_OpenFromBytes(const void* bytes, uint32_t length);
// Writes a writable handle back (through the safe save-area writer) and frees it; whether the write
// succeeded, false for a read handle.
bool LoadSave_fclose(LoadSaveFile* file);
// size x count bytes (counted in 64 bits), clipped at the end; the bytes moved.
size_t LoadSave_fread(void* destination, size_t size, size_t count, LoadSaveFile* file);
size_t LoadSave_fwrite(const void* source, size_t size, size_t count, LoadSaveFile* file);
// Origin 0 from the start, 1 from the position, 2 counted back from the end; the new position.
int64_t LoadSave_fseek(LoadSaveFile* file, int64_t offset, int32_t origin);
int64_t LoadSave_ftell(LoadSaveFile* file);
bool LoadSave_feof(LoadSaveFile* file);
// At the end, or at a CR or LF (the position stays).
bool LoadSave_feoln(LoadSaveFile* file);
// The byte at the position and one on; at the end 255, and the position still moves on.
int32_t LoadSave_fgetc(LoadSaveFile* file);
// Writes a text with every lone LF as CR LF; the bytes written.
size_t LoadSave_fputs(LoadSaveFile* file, const char* text);
// Skips white space and parses a number from the bytes left; the bytes the number took (0: none, *value 0).
int32_t LoadSave_ReadReal(LoadSaveFile* file, double* value);
