// ZipExtract: unpacking every file of a zip archive into a save-area folder, at once or through the asynchronous buffer saves.
#pragma once

#include "Files/Code/Script.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The asynchronous event that reports an unpacking's outcome.
constexpr int32_t ZIP_ASYNC_EVENT = 72;
// Largest entry unpacked: a buffer cannot hold more.
constexpr uint64_t ZIP_MAX_ENTRY_SIZE = 0x7FFFFFFF;

// Whether the entry's stored name may be unpacked at all: not empty, not rooted, no drive or stream
// colon, and no ".." step between either kind of separator.
bool Zip_IsEntryNameSafe(const char* name);
// Whether target may be written: it lies below destination (compared without regard to case) after a
// separator, and no "/../" or "\..\" step follows.
bool Zip_IsPathInside(const char* destination, const char* target);

// Reads every accepted entry of an archive held in memory, as zip_unzip_async's worker does: take
// gets each entry's target under destination and its bytes. Returns the archive's entry count, or -1
// when the bytes are no archive libzip opens.
int32_t Zip_ReadEntries(const uint8_t* data, size_t size, const std::string& destination,
                        const std::function<void(const std::string& target, std::vector<uint8_t>&& bytes)>& take);

// Unpacks every accepted entry of the archive file at archivePath into destination (full paths; the
// file layer resolves and checks every target). Returns the archive's entry count (0 when it cannot be
// opened); entries that fail are reported on the debug console.
int32_t Command_ZipUnzip(const char* archivePath, const char* destination);
// The same in the background: the archive is loaded by the asynchronous loader, unpacked on a
// job-manager worker and written by asynchronous saves; event 72 reports "id" and "status". Returns the
// request id, or -1 (inside a buffer async group, with the error raised).
int32_t Command_ZipUnzipAsync(const char* archivePath, const char* destination);

// zip_unzip(archive, destination) and zip_unzip_async: the archive resolves into the save area when
// it exists there, else into the bundle when it exists there; the destination into the save area.
BUILTIN_FUNCTION(F_ZipUnzip);
BUILTIN_FUNCTION(F_ZipUnzipAsync);
