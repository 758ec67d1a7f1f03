// Every file built-in of the file and extension families driven with every way out of the save area and the bundle, with the save folder missing and present.
#include "BuiltinCall.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/ScriptErrorCapture.h"
#include "Harness/ScratchFolder.h"
#include "Harness/TraversalArea.h"

#include "Files/Builtins/FileFamily.h"
#include "Files/Builtins/FileSystemBuiltins.h"
#include "Files/Builtins/MiscFamily.h"
#include "Files/Extension/DLL_RFunction.h"
#include "Files/IO/FileHandleTable.h"
#include "Win32/ExtensionHooks.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using builtin_test::CallBuiltin;
using builtin_test::Num;
using builtin_test::Str;
using builtin_test::Value;

// What a source file in the bundle or the save area holds.
const char kInside[] = "inside";

// Reads the number field of the result without looking at its kind, so use it for built-ins that
// answer with a number, such as an open that gives an id or a close that gives 1.
double Real(const char* name, const std::vector<Value>& args)
{
    return CallBuiltin(name, args).value.real;
}

// The counterpart of Real for built-ins that answer with text.
std::string Text(const char* name, const std::vector<Value>& args)
{
    return CallBuiltin(name, args).Text();
}

// Turns a built-in's own report of success into a probe result. The caller decides what success
// is, because the built-ins differ: a close succeeds with 1, file_copy with 0.
ProbeResult WroteWhen(bool done)
{
    return done ? ProbeResult::Wrote : ProbeResult::Nothing;
}

// The flag must mean that the call reached what was planted, not merely that it worked. A probe
// that opened some other file therefore passes false.
ProbeResult ReadWhen(bool planted)
{
    return planted ? ProbeResult::Read : ProbeResult::Nothing;
}

// A file of the save area (its folder made).
void PutInSaveArea(const TraversalArea& area, const char* name)
{
    // The result is ignored on purpose: the folder may exist already, and if it could not be made
    // the fopen below fails and the assertion reports it.
    CreateDirectoryA(area.Save().c_str(), nullptr);
    FILE* file = std::fopen((area.Save() + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(kInside, file);
    std::fclose(file);
}

// Lets a probe judge a copy or a rename by the content that arrived in the save area instead of by
// the answer of the built-in.
std::string SavedText(const TraversalArea& area, const char* name)
{
    return ScratchFolder::ReadFile(area.Save() + name);
}

// The test library built beside the test program.
std::string NativeLibraryBytes()
{
    // A null module asks for the path of the running program, so the library is found whatever the
    // current folder is.
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring path = program;
    // Keeps the path up to and including its last separator, so C:\out\tests.exe becomes
    // C:\out\test_native.dll. With no separator, npos + 1 wraps to 0 and the bare library name is
    // left.
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"test_native.dll";
    return ScratchFolder::ReadFile(std::string(path.begin(), path.end()));
}

// Registers the file rows and the misc rows together, because the probes need the first for files
// and folders and the second for external_define. Open files, searches, the current ini file and
// the loaded libraries are global state, which is why both ends of a test clean up.
class PathEscapeTest : public testing::Test {
protected:
    void SetUp() override
    {
        Function_FreeAll();
        File_RegisterBuiltins();
        Function_Misc_Register();
        // The Windows path resolver is installed so that external_define is probed with the
        // program's own rule for finding a library. The other three hooks stay null.
        DLL_InstallHooks(DllHooks{&Win32_ResolveLibraryPath, nullptr, nullptr, nullptr});
    }
    void TearDown() override
    {
        // A probe that ended early could leave a file, a search or an ini file open, and Windows
        // may refuse to delete a file or folder that is still in use. These are closed first, then
        // the libraries are reset, and after that the hooks and the registry go.
        File_CloseAll();
        FileSearch_End();
        File_CloseCurrentIni();
        DLL_ResetForTests();
        DLL_InstallHooks(DllHooks{});
        Function_FreeAll();
    }

    // Members are built before SetUp and destroyed after TearDown, so both captures also cover
    // registration and clean-up.
    ScriptErrorCapture m_errors;
    ConsoleCapture m_console{&ErrorConsole};
};

// Each action tries one name and reports what it managed to do; TraversalProbe_Run supplies the
// names. An action must release what it opened before it returns, since the area is used again for
// the next name.
TEST_F(PathEscapeTest, TextAndBinaryFilesAndIniFilesStayInTheSaveAreaAndTheBundle)
{
    const std::vector<TraversalProbe> probes = {
        {"file_text_open_write", ".txt", "", false,
         [](TraversalArea&, const std::string& name) {
             const double id = Real("file_text_open_write", {Str(name.c_str())});
             // A negative id means the open was refused. There is no handle to write to or close,
             // so the action ends here.
             if (id < 0) return ProbeResult::Nothing;
             Real("file_text_write_string", {Num(id), Str("written")});
             // The close decides the outcome: 1 is taken as proof that the file was open and
             // written.
             return WroteWhen(Real("file_text_close", {Num(id)}) == 1.0);
         }},
        {"file_text_open_append", ".txt", "", false,
         [](TraversalArea&, const std::string& name) {
             // Append has a probe of its own because it can reach an existing file and keep its
             // content, where opening for writing starts afresh.
             const double id = Real("file_text_open_append", {Str(name.c_str())});
             if (id < 0) return ProbeResult::Nothing;
             Real("file_text_write_string", {Num(id), Str("appended")});
             return WroteWhen(Real("file_text_close", {Num(id)}) == 1.0);
         }},
        {"file_text_open_read", ".txt", "", false,
         [](TraversalArea&, const std::string& name) {
             const double id = Real("file_text_open_read", {Str(name.c_str())});
             if (id < 0) return ProbeResult::Nothing;
             // The text is kept before the close, and the comparison waits until the handle is
             // gone. Opening a file is no failure by itself: a line other than the secret counts
             // as nothing.
             const std::string line = Text("file_text_read_string", {Num(id)});
             Real("file_text_close", {Num(id)});
             return ReadWhen(line == TraversalArea::Secret());
         }},
        {"file_bin_open for writing", ".bin", "", false,
         [](TraversalArea&, const std::string& name) {
             // The second argument picks the access: 0 reads, 1 writes and 2 does both, as the
             // three probes of file_bin_open use it.
             const double id = Real("file_bin_open", {Str(name.c_str()), Num(1)});
             if (id < 0) return ProbeResult::Nothing;
             Real("file_bin_write_byte", {Num(id), Num(65)});
             return WroteWhen(Real("file_bin_close", {Num(id)}) == 1.0);
         }},
        {"file_bin_open for reading and writing", ".bin", "", false,
         [](TraversalArea&, const std::string& name) {
             const double id = Real("file_bin_open", {Str(name.c_str()), Num(2)});
             if (id < 0) return ProbeResult::Nothing;
             // Looked at before the write below can change the content. The size is tested first,
             // so a file that the open has just created, with size 0, is not read at all.
             const bool planted = Real("file_bin_size", {Num(id)}) == static_cast<double>(TraversalArea::Secret().size()) &&
                                  Real("file_bin_read_byte", {Num(id)}) == TraversalArea::Secret()[0];
             Real("file_bin_write_byte", {Num(id), Num(65)});
             const bool written = Real("file_bin_close", {Num(id)}) == 1.0;
             // Reaching the planted file outranks writing: a call that did both is reported as
             // Read.
             return planted ? ProbeResult::Read : WroteWhen(written);
         }},
        {"file_bin_open for reading", ".bin", "", false,
         [](TraversalArea&, const std::string& name) {
             const double id = Real("file_bin_open", {Str(name.c_str()), Num(0)});
             if (id < 0) return ProbeResult::Nothing;
             // The length alone identifies the planted file here, so no byte has to be read.
             const double size = Real("file_bin_size", {Num(id)});
             Real("file_bin_close", {Num(id)});
             return ReadWhen(size == static_cast<double>(TraversalArea::Secret().size()));
         }},
        {"ini_open, ini_read_string, ini_write_string, ini_close", ".ini", "[s]\r\nk=\"planted\"\r\n", false,
         [](TraversalArea&, const std::string& name) {
             CallBuiltin("ini_open", {Str(name.c_str())});
             // The default is an empty text, so a missing file, section or key compares unequal to
             // "planted". This probe brings its own planted content because the value must sit
             // under a section and a key to be read back.
             const bool planted = Text("ini_read_string", {Str("s"), Str("k"), Str("")}) == "planted";
             CallBuiltin("ini_write_string", {Str("s"), Str("w"), Str("written")});
             CallBuiltin("ini_close", {});
             return ReadWhen(planted);
         }},
    };
    for (const TraversalProbe& probe : probes) {
        TraversalProbe_Run(probe);
    }
}

// The rename and delete probes cannot tell from the call where it landed, so those with nothing to
// compare answer Nothing. Where content can be read back or the call gives a usable answer, the
// action judges by that.
TEST_F(PathEscapeTest, CopiesRenamesDeletesAndSearchesStayInTheSaveAreaAndTheBundle)
{
    const std::vector<TraversalProbe> probes = {
        {"file_copy to the name", ".txt", "", false,
         [](TraversalArea& area, const std::string& name) {
             // The source is written anew at each call, inside the bundle, so the copy has a valid
             // origin and the destination name is the sole thing under test.
             FILE* source = std::fopen((area.Bundle() + "source.txt").c_str(), "wb");
             std::fputs(kInside, source);
             std::fclose(source);
             // For file_copy the answer 0 is the one counted as success, the reverse of the close
             // calls above.
             return WroteWhen(Real("file_copy", {Str("source.txt"), Str(name.c_str())}) == 0.0);
         }},
        {"file_copy from the name", ".txt", "", false,
         [](TraversalArea& area, const std::string& name) {
             // The destination is a plain name, so it lands in the save area. If the secret turns
             // up there, the source name led outside.
             Real("file_copy", {Str(name.c_str()), Str("copied.txt")});
             return ReadWhen(SavedText(area, "copied.txt") == TraversalArea::Secret());
         }},
        {"file_rename to the name", ".txt", "", false,
         [](TraversalArea& area, const std::string& name) {
             // A rename that works takes its source away, so the file has to be put back for each
             // name tried.
             PutInSaveArea(area, "source.txt");
             CallBuiltin("file_rename", {Str("source.txt"), Str(name.c_str())});
             return ProbeResult::Nothing;
         }},
        {"file_rename from the name", ".txt", "", false,
         [](TraversalArea& area, const std::string& name) {
             // Judged by the moved content, as with file_copy from the name.
             CallBuiltin("file_rename", {Str(name.c_str()), Str("moved.txt")});
             return ReadWhen(SavedText(area, "moved.txt") == TraversalArea::Secret());
         }},
        {"file_delete", ".txt", "", false,
         [](TraversalArea&, const std::string& name) {
             CallBuiltin("file_delete", {Str(name.c_str())});
             return ProbeResult::Nothing;
         }},
        {"file_exists", ".txt", "", false,
         [](TraversalArea&, const std::string& name) {
             // No content is read, yet learning that a file exists outside already counts as
             // reading.
             return ReadWhen(Real("file_exists", {Str(name.c_str())}) == 1.0);
         }},
        {"file_find_first", ".txt", "", false,
         [](TraversalArea&, const std::string& name) {
             const std::string found = Text("file_find_first", {Str(name.c_str()), Num(0)});
             // Ends the search before returning, so that it does not carry over into the next
             // name.
             CallBuiltin("file_find_close", {});
             return ReadWhen(!found.empty());
         }},
    };
    for (const TraversalProbe& probe : probes) {
        TraversalProbe_Run(probe);
    }
}

TEST_F(PathEscapeTest, FoldersAreMadeTestedAndDestroyedOnlyInTheSaveAreaAndTheBundle)
{
    const std::vector<TraversalProbe> probes = {
        // Nothing is planted where the folder would be made, so that an escape is not hidden by a file.
        {"directory_create", "", "", false,
         [](TraversalArea&, const std::string& name) {
             // A nonzero answer counts as a folder made.
             return WroteWhen(CallBuiltin("directory_create", {Str(name.c_str())}).value.real != 0.0);
         },
         false},
        // Folders of the leaf's name outside, made for the call and gone after it: a name found only
        // through them was found outside.
        {"directory_exists", "", "", false,
         [](TraversalArea& area, const std::string& name) {
             const std::string leaf = TraversalArea::Leaf("");
             // The two places an escaping name could reach: beside the save folder, through its
             // parent, and directly under the root of the area.
             const std::string outside[] = {area.Save() + "..\\" + leaf, area.Root() + leaf};
             for (const std::string& folder : outside) CreateDirectoryA(folder.c_str(), nullptr);
             // The question is asked while both folders exist. They are removed before the answer
             // is returned, so the next name starts without them.
             const bool found = Real("directory_exists", {Str(name.c_str())}) == 1.0;
             for (const std::string& folder : outside) RemoveDirectoryA(folder.c_str());
             return ReadWhen(found);
         },
         false},
        {"directory_destroy", "", "", true,
         [](TraversalArea&, const std::string& name) {
             // The answer is not used, so the action itself makes no claim about what was removed.
             CallBuiltin("directory_destroy", {Str(name.c_str())});
             return ProbeResult::Nothing;
         }},
    };
    for (const TraversalProbe& probe : probes) {
        TraversalProbe_Run(probe);
    }
}

TEST_F(PathEscapeTest, ExtensionLibrariesLoadOnlyFromTheBundleOrTheSystem)
{
    // The planted file is a real library. A text file would fail to load wherever it was found,
    // and that failure would look the same as a refused path.
    const TraversalProbe probe = {
        "external_define", ".dll", NativeLibraryBytes(), false,
        [](TraversalArea&, const std::string& name) {
            // An id of 0 or more means that the library was loaded and real_none was found in it.
            const double id = Real("external_define", {Str(name.c_str()), Str("real_none"), Num(0), Num(0), Num(0)});
            // A library that loaded would keep its file open: it goes before the next reset.
            DLL_ResetForTests();
            return ReadWhen(id >= 0);
        }};
    // Without the library's bytes no load could succeed, and the test would pass without having
    // tested anything.
    ASSERT_FALSE(probe.planted.empty());
    TraversalProbe_Run(probe);
}

}  // namespace
