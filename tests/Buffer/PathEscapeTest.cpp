// Buffer saves and loads, asynchronous ones too, and zip extraction and saves, driven with every way out of the save area and the bundle, with the save folder missing and present.
#include "ZipTestSupport.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Builtins/BufferBuiltins.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Builtins/FileFamily.h"
#include "Harness/BuiltinRowCall.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/TraversalArea.h"
#include "Platform/Console.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What the planted archive's one entry holds, and its name.
const char kPlantedEntry[] = "planted entry";
const char kEntryName[] = "inner.txt";

// Calls a builtin row and returns its number. A result of another kind becomes -99, which is
// negative, so Outcome takes it as a request that did not start and a "> 0" test takes it as a
// failure.
double Real(const char* row, std::vector<RValue> args)
{
    RValue result = Builtin_CallRow(row, std::move(args));
    const double real = result.Kind() == KIND_NUMBER ? result.real : -99.0;
    RValue_Free(&result);
    return real;
}

RValue Text(const char* text)
{
    return RowArg_Text(text);
}

RValue Handle(int32_t index)
{
    return RValue_MakeRef(kRefBuffer, index);
}

// A buffer holding text, for saves.
int32_t FilledBuffer(const char* text)
{
    const int32_t index = Buffer_Create(0, buffer_grow, 1);
    Buffer_WriteBytesByIndex(index, reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)));
    return index;
}

// A missing buffer gives the same empty text as an empty one. The length comes from usedSize, so
// zero bytes inside the data do not cut it short.
std::string BufferText(int32_t index)
{
    const IBuffer* buffer = Buffer_Get(index);
    return buffer != nullptr ? std::string(reinterpret_cast<const char*>(buffer->data), buffer->usedSize) : "";
}

// For rows whose own success report is taken as the sign that something was written.
ProbeResult WroteWhen(bool done)
{
    return done ? ProbeResult::Wrote : ProbeResult::Nothing;
}

// Adds to the zip fixture the registered builtin rows, the bytes of an archive to plant, and
// captures for script errors and both consoles.
class BufferPathEscapeTest : public ZipTest {
protected:
    void SetUp() override
    {
        ZipTest::SetUp();
        int32_t id = -1;
        // Each family is registered only if one of its rows cannot be found, so a second test in
        // the same process does not register it again. The id is just an out parameter here.
        if (!Function_Find("zip_unzip", &id)) File_RegisterBuiltins();
        if (!Function_Find("buffer_save", &id)) Buffer_RegisterFunctions();
        // Bytes of an archive whose one entry is planted outside.
        ScratchFolder work("zipwork");
        EXPECT_TRUE(ZipTest_WriteArchive(work / "planted.zip", {{kEntryName, kPlantedEntry}}));
        // Read back into memory because the probe tables take the planted content as a string, not
        // as a path.
        m_plantedArchive = ScratchFolder::ReadFile(work / "planted.zip");
        EXPECT_FALSE(m_plantedArchive.empty());
    }

    // The outcome of an asynchronous request that started (none awaited for one that did not).
    int Outcome(double id)
    {
        // A negative id, Real's -99 included, means there is no request to wait for.
        if (id < 0) return -1;
        // Cleared first so that the last outcome belongs to this request and not to an earlier
        // probe name. The -1 returned when none arrives counts as a failure for callers testing
        // for 1 and for those testing for 0.
        m_outcomes.clear();
        RunUntilOutcome();
        EXPECT_FALSE(m_outcomes.empty()) << "no event 72 for request " << id;
        return m_outcomes.empty() ? -1 : m_outcomes.back().status;
    }

    // An archive in the bundle with one entry, for extraction to a name.
    static void ShipArchive(const TraversalArea& area)
    {
        // ASSERT_TRUE returns from the enclosing function, which therefore has to be void. A
        // failure here leaves this helper alone, and the probe that called it goes on.
        ASSERT_TRUE(ZipTest_WriteArchive(area.Bundle() + "shipped.zip", {{kEntryName, "shipped entry"}}));
    }

    std::string m_plantedArchive;
    // The captures are members, so they are in place before SetUp runs and stay through all the
    // probes of a test.
    ScriptErrorCapture m_errors;
    ConsoleCapture m_console{&ErrorConsole};
    ConsoleCapture m_debug{&DebugConsole};
};

TEST_F(BufferPathEscapeTest, BufferSavesAndLoadsStayInTheSaveAreaAndTheBundle)
{
    const std::vector<TraversalProbe> probes = {
        {"buffer_save", ".bin", "", false,
         [](TraversalArea&, const std::string& name) {
             // Each action makes and deletes its own buffer, so no buffer is carried over from one
             // probed name to the next. The save actions return Nothing whatever the row answered,
             // and so make no claim about where the bytes went.
             const int32_t buffer = FilledBuffer("saved");
             Real("buffer_save", {Handle(buffer), Text(name.c_str())});
             Buffer_Delete(buffer);
             return ProbeResult::Nothing;
         }},
        {"buffer_save_ext", ".bin", "", false,
         [](TraversalArea&, const std::string& name) {
             const int32_t buffer = FilledBuffer("saved");
             // From offset 0, 5 bytes: the whole of "saved".
             Real("buffer_save_ext", {Handle(buffer), Text(name.c_str()), RValue_MakeReal(0), RValue_MakeReal(5)});
             Buffer_Delete(buffer);
             return ProbeResult::Nothing;
         }},
        {"buffer_load", ".bin", "", false,
         [](TraversalArea&, const std::string& name) {
             RValue result = Builtin_CallRow("buffer_load", {Text(name.c_str())});
             // A reference means a buffer was made. For a result of another kind the index stays
             // -1 and is neither read nor deleted.
             const bool loaded = result.Kind() == KIND_REF;
             const int32_t index = loaded ? result.i32 : -1;
             // Compared before the delete, while the buffer can still be looked up.
             const bool planted = loaded && BufferText(index) == TraversalArea::Secret();
             if (loaded) Buffer_Delete(index);
             RValue_Free(&result);
             return planted ? ProbeResult::Read : ProbeResult::Nothing;
         }},
        {"buffer_load_ext", ".bin", "", false,
         [](TraversalArea&, const std::string& name) {
             // This row fills an existing buffer. It starts empty, so finding the planted text in
             // it afterwards means the load brought it in.
             const int32_t buffer = Buffer_Create(0, buffer_grow, 1);
             Real("buffer_load_ext", {Handle(buffer), Text(name.c_str()), RValue_MakeReal(0)});
             const bool planted = BufferText(buffer) == TraversalArea::Secret();
             Buffer_Delete(buffer);
             return planted ? ProbeResult::Read : ProbeResult::Nothing;
         }},
        {"buffer_save_async", ".bin", "", false,
         [this](TraversalArea&, const std::string& name) {
             const int32_t buffer = FilledBuffer("saved");
             const double id =
                 Real("buffer_save_async", {Handle(buffer), Text(name.c_str()), RValue_MakeReal(0), RValue_MakeReal(-1)});
             // The wait comes before the delete, because the request refers to the buffer until
             // its event has arrived.
             const int status = Outcome(id);
             Buffer_Delete(buffer);
             // The buffer rows report success as status 1, whereas the zip rows below use 0.
             return WroteWhen(status == 1);
         }},
        {"buffer_load_async", ".bin", "", false,
         [this](TraversalArea&, const std::string& name) {
             const int32_t buffer = Buffer_Create(0, buffer_grow, 1);
             const double id =
                 Real("buffer_load_async", {Handle(buffer), Text(name.c_str()), RValue_MakeReal(0), RValue_MakeReal(-1)});
             // The status is ignored: what the buffer holds afterwards decides whether the planted
             // file was read.
             Outcome(id);
             const bool planted = BufferText(buffer) == TraversalArea::Secret();
             Buffer_Delete(buffer);
             return planted ? ProbeResult::Read : ProbeResult::Nothing;
         }},
    };
    for (const TraversalProbe& probe : probes) {
        TraversalProbe_Run(probe);
    }
}

TEST_F(BufferPathEscapeTest, ZipExtractionAndSavesStayInTheSaveAreaAndTheBundle)
{
    const std::vector<TraversalProbe> probes = {
        {"zip_unzip of the named archive", ".zip", m_plantedArchive, false,
         [](TraversalArea& area, const std::string& name) {
             // The probed name is the source here and the destination is fixed. Finding the
             // planted text under "out" shows that the planted archive was opened, whatever the
             // row returned.
             Real("zip_unzip", {Text(name.c_str()), Text("out")});
             return ScratchFolder::ReadFile(area.Save() + "out\\" + kEntryName) == kPlantedEntry ? ProbeResult::Read
                                                                                                 : ProbeResult::Nothing;
         }},
        {"zip_unzip into the named folder", "", "", false,
         [](TraversalArea& area, const std::string& name) {
             ShipArchive(area);
             // The row returns a count of entries, 1 for this archive, so a value above zero is
             // taken as an extraction into the probed folder.
             return WroteWhen(Real("zip_unzip", {Text("shipped.zip"), Text(name.c_str())}) > 0);
         },
         false},
        {"zip_unzip_async into the named folder", "", "", false,
         [this](TraversalArea& area, const std::string& name) {
             ShipArchive(area);
             // Success is status 0. The -1 that Outcome gives for a refused request differs from
             // it and so counts as Nothing.
             return WroteWhen(Outcome(Real("zip_unzip_async", {Text("shipped.zip"), Text(name.c_str())})) == 0);
         },
         false},
        {"zip_unzip_async of the named archive", ".zip", m_plantedArchive, false,
         [this](TraversalArea& area, const std::string& name) {
             Outcome(Real("zip_unzip_async", {Text(name.c_str()), Text("out")}));
             return ScratchFolder::ReadFile(area.Save() + "out\\" + kEntryName) == kPlantedEntry ? ProbeResult::Read
                                                                                                 : ProbeResult::Nothing;
         }},
        {"zip_save to the name", ".zip", "", false,
         [this](TraversalArea& area, const std::string& name) {
             // The archive needs a real source, so that a failed save is down to the probed target
             // name and not to an entry that could not be read.
             FILE* source = std::fopen((area.Bundle() + "source.txt").c_str(), "wb");
             std::fputs("source", source);
             std::fclose(source);
             RValue zip = Builtin_CallRow("zip_create", {});
             RValue shared = RValue_MakeUndefined();
             // Each call gets a fresh copy of the zip value, made again before the save, while the
             // original is kept back and freed once the save's outcome is in.
             RValue_CopyInit(&shared, &zip);
             Real("zip_add_file", {shared, Text("source.txt"), Text("source.txt")});
             RValue_CopyInit(&shared, &zip);
             const int status = Outcome(Real("zip_save", {shared, Text(name.c_str())}));
             RValue_Free(&zip);
             return WroteWhen(status == 0);
         }},
        {"zip_add_file of the named source", ".txt", "", false,
         [this](TraversalArea& area, const std::string& name) {
             RValue zip = Builtin_CallRow("zip_create", {});
             RValue shared = RValue_MakeUndefined();
             RValue_CopyInit(&shared, &zip);
             // The entry name is fixed and the probed name is the source, so an escape would show
             // up as planted text inside the archive.
             Real("zip_add_file", {shared, Text(kEntryName), Text(name.c_str())});
             RValue_CopyInit(&shared, &zip);
             // Waiting for the outcome makes sure the archive has been finished before it is read
             // back below.
             Outcome(Real("zip_save", {shared, Text("made.zip")}));
             RValue_Free(&zip);
             ZipEntries entries;
             // The checks run in this order because front() may not be called on an empty list. A
             // refused source may leave no archive or no entry, and both count as Nothing.
             const bool planted = ZipTest_ReadArchive(area.Save() + "made.zip", &entries) && !entries.empty() &&
                                  entries.front().second == TraversalArea::Secret();
             return planted ? ProbeResult::Read : ProbeResult::Nothing;
         }},
    };
    for (const TraversalProbe& probe : probes) {
        TraversalProbe_Run(probe);
    }
}

}  // namespace
