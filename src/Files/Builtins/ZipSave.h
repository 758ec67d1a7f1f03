// ZipSave: building zip archives in the background (sources loaded, the archive written by libzip on a worker, saved, event 72) and the zip-building built-ins.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

class HTTP_REQ_CONTEXT;
class KVZipFile;

// Starts a save of the zip to path (main thread; zip_save's work after its checks): the zip becomes
// a collector root, two grow buffers take the archive and libzip's read side, and every entry's
// source is loaded into a new buffer by an asynchronous load. Returns the id of the first load that
// started, which the save's event 72 reports; -1 (the save over, no event) when none started.
// Raises "zip_save() - couldn't create buffer for output zip" when the buffers cannot be made.
int32_t Zip_StartSave(KVZipFile* zip, const char* path);

// Completion of one source load (main thread, in the asynchronous pass): a failure is printed and
// fails the save; the last load to finish starts the build on a worker, or ends a failed save.
int32_t Zip_OnSourceLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
// Worker: libzip writes the archive into the archive buffer (through a source function over the
// two buffers), one buffer source per entry; then the rest goes back to the main thread.
void Zip_BuildArchive(void* zip);
// Main thread: the asynchronous save of the whole archive buffer to the output path.
void Zip_StartArchiveWrite(KVZipFile* zip);
// Completion of that save (main thread): event 72 with "id" and "status", and the save ends.
int32_t Zip_OnArchiveWritten(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);

// Waits until no worker is building an archive: the game's end deletes the buffers they read.
void Zip_WaitForArchiveBuilds();
// Archives being built on workers now.
int32_t Zip_ArchiveBuildsRunning();

// zip_create([level]), zip_add_file(zip, name, source [, level]), zip_save(zip, path).
BUILTIN_FUNCTION(F_ZipCreate);
BUILTIN_FUNCTION(F_ZipAddFile);
BUILTIN_FUNCTION(F_ZipSave);
