// Shared set-up of the zip tests: archives written and read back with libzip, a room whose instance notes every event 72, frames until it arrives.
#pragma once

#include "Harness/DispatchTestSupport.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScratchFolder.h"

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

// What one event 72 reported.
struct ZipOutcome {
    int id;
    int status;
    bool operator==(const ZipOutcome&) const = default;
};

// Entries of an archive: (name, bytes).
using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Writes an archive of the entries with libzip (names stored as given; a name ending in '/' is a
// directory).
bool ZipTest_WriteArchive(const std::string& path, const ZipEntries& entries, zip_int32_t method = ZIP_CM_DEFLATE);
// The archive's entries in its own order, read by libzip; false when it does not open or an entry
// does not read back whole.
bool ZipTest_ReadArchive(const std::string& path, ZipEntries* entries);

class ZipTest : public DispatchTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Frames of the asynchronous pass and the main thread's jobs until an outcome arrived (bounded),
    // then a few more, in which nothing else may arrive.
    void RunUntilOutcome();
    // A few frames, for a save that must post nothing.
    void RunFrames(int frames);

    std::vector<ZipOutcome> m_outcomes;
    ScratchFolder m_bundle{"zipbundle"};
    ScratchFolder m_save{"zipsave"};
    std::wstring m_previousDirectory;
    std::string m_destination;
    std::string m_archive;
};
