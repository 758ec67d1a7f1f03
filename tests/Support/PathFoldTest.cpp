// Folding paths into the full path the file system opens: what each form becomes, what is refused, and allow-list entries held folded.
#include "Files/Support/FileAllowList.h"
#include "Files/Support/Win32/Support_PathFold.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds paths to Support_FoldPath and compares the folded text, or this marker where the path is
// refused. Further tests cover which paths count as relative and whether an allow list matches
// entries that were added in unfolded form.
const char kRefused[] = "<refused>";

// Support_FoldPath reports refusal as an empty string; the marker makes that visible in the table
// and in failure messages.
std::string Fold(const char* path)
{
    const std::string folded = Support_FoldPath(path);
    return folded.empty() ? kRefused : folded;
}

TEST(PathFoldTest, BothSeparatorsDotsAndTrailingDotsAndSpacesFoldAway)
{
    struct Case {
        const char* path;
        const char* folded;
    };
    // Each ".." removes the segment before it, so "C:/game/save/../../probe.txt" ends at the drive
    // root. A trailing separator is kept, but a final ".." leaves none. Device names are refused
    // in any segment, in either case and with an extension; "\xC2\xB2" is a superscript two in
    // UTF-8, which counts as a port digit after "lpt".
    const Case cases[] = {
        {"C:\\game\\save\\../probe.txt", "C:\\game\\probe.txt"},
        {"C:/game/save/../../probe.txt", "C:\\probe.txt"},
        {"C:\\game\\save\\sub/..\\..//probe.txt", "C:\\game\\probe.txt"},
        {"C:\\game\\.\\save\\.\\slot.dat", "C:\\game\\save\\slot.dat"},
        {"C:\\game\\\\save//slot.dat", "C:\\game\\save\\slot.dat"},
        {"C:\\game\\save\\slot.dat. . ", "C:\\game\\save\\slot.dat"},
        {"C:\\game\\save\\sub\\", "C:\\game\\save\\sub\\"},
        {"C:\\game\\save\\..", "C:\\game"},
        {"\\\\server\\share\\dir\\..\\file", "\\\\server\\share\\file"},
        {"//server/share/file", "\\\\server\\share\\file"},
        // Refused: namespaces past the normaliser, segments it does not fold the same way twice,
        // streams, and devices.
        {"\\\\?\\C:\\game\\save\\..\\probe.txt", kRefused},
        {"//?/C:/game/probe.txt", kRefused},
        {"\\\\.\\C:\\game\\probe.txt", kRefused},
        {"\\??\\C:\\game\\probe.txt", kRefused},
        {"C:\\game\\save\\...\\probe.txt", kRefused},
        {"C:\\game\\save\\.. \\probe.txt", kRefused},
        {"C:\\game\\save\\slot.dat:stream", kRefused},
        {"C:\\game\\save\\C:\\probe.txt", kRefused},
        {"C:\\game\\save\\NUL", kRefused},
        {"C:\\game\\save\\con.txt", kRefused},
        {"C:\\game\\save\\sub\\COM1.log\\x", kRefused},
        {"C:\\game\\save\\lpt\xC2\xB2", kRefused},
        {"C:\\game\\save\\aux .dat", kRefused},
        {"CONOUT$", kRefused},
        {"", kRefused},
        {nullptr, kRefused},
        // Near misses of device names are files.
        {"C:\\game\\save\\console.txt", "C:\\game\\save\\console.txt"},
        {"C:\\game\\save\\com10", "C:\\game\\save\\com10"},
    };
    for (const Case& c : cases) {
        // The null row needs its own label, since a null char pointer must not be streamed.
        EXPECT_EQ(Fold(c.path), c.folded) << (c.path != nullptr ? c.path : "null");
    }
}

TEST(PathFoldTest, RelativePathsAreThoseWithoutADriveOrALeadingSeparator)
{
    for (const char* relative : {"slot.dat", "../slot.dat", "sub/slot.dat", ".\\x"}) {
        EXPECT_TRUE(Support_IsRelativePath(relative)) << relative;
    }
    // "C:slot.dat" depends on the current directory of drive C, yet having a drive is enough to
    // make it not relative.
    for (const char* other : {"C:slot.dat", "c:\\x", "\\x", "/x", "\\\\server\\share", "//?/C:/x"}) {
        EXPECT_FALSE(Support_IsRelativePath(other)) << other;
    }
}

// Entries compare with folded paths, so a forward-slashed entry still allows its folder.
TEST(PathFoldTest, AllowListEntriesAreHeldFolded)
{
    FileAllowList list;
    // This entry folds to "C:\Allowed\", and with true it covers the files below that folder; the
    // next one, with false, names a single file.
    FileAllowList_Add(&list, "C:/Allowed/sub/../", true);
    FileAllowList_Add(&list, "D:/Pick/chosen.txt", false);
    EXPECT_TRUE(FileAllowList_Contains(&list, "C:\\Allowed\\x.txt"));
    EXPECT_TRUE(FileAllowList_Contains(&list, "D:\\Pick\\chosen.txt"));
    while (list.head != nullptr) {
        // The link is read before its node is freed, and the path goes before the entry that
        // points to it.
        FileAllowEntry* next = list.head->next;
        MEMORY_FREE(list.head->path);
        MEMORY_FREE(list.head);
        list.head = next;
    }
}

}  // namespace
