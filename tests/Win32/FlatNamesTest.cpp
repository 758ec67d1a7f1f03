// Unpacking of flattened names: three parts become two folders and a file; unsafe names stay.
#include "Harness/ScratchFolder.h"
#include "Win32/FlatNames.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how names with '@' are unpacked into folders, first on real files and then on the naming
// rule alone. The file tests create empty files in a scratch folder, call
// Win32_UnpackFlattenedNames on it, and compare the returned count and the paths that exist
// afterwards. The rule test passes names straight to Win32_IsUnpackableName and touches no disk.
bool WideExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Turns each byte into one wide character, which is right for ASCII text only.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

void Touch(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failure here leaves Touch but not the test that called it.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    SetFileAttributesW(path.c_str(), attributes);
}

TEST(FlatNames, ThreePartsBecomeTwoFoldersAndAFile)
{
    ScratchFolder scratch("flat");
    std::wstring base = Wide(scratch.Path());
    Touch(base + L"A@B@F.txt");
    Touch(base + L"\u00e9t\u00e9@note.txt");
    Touch(base + L"plain.txt");
    // Two of the three files count; plain.txt has no '@' and is left alone.
    EXPECT_EQ(Win32_UnpackFlattenedNames(base), 2);
    EXPECT_TRUE(WideExists(base + L"A\\B\\F.txt"));
    EXPECT_FALSE(WideExists(base + L"A@B@F.txt"));
    EXPECT_TRUE(WideExists(base + L"\u00e9t\u00e9\\note.txt"));
    EXPECT_TRUE(WideExists(base + L"plain.txt"));
}

TEST(FlatNames, HiddenReadOnlyAndUnsafeNamesStay)
{
    ScratchFolder scratch("flat");
    std::wstring base = Wide(scratch.Path());
    Touch(base + L"H@hidden.txt", FILE_ATTRIBUTE_HIDDEN);
    Touch(base + L"R@readonly.txt", FILE_ATTRIBUTE_READONLY);
    Touch(base + L"..@escape.txt");
    Touch(base + L"x@..@escape.txt");
    Touch(base + L"a@@b.txt");
    Touch(base + L"@lead.txt");
    Touch(base + L"trail@");
    EXPECT_EQ(Win32_UnpackFlattenedNames(base), 0);
    for (const wchar_t* name : {L"H@hidden.txt", L"R@readonly.txt", L"..@escape.txt", L"x@..@escape.txt",
                                L"a@@b.txt", L"@lead.txt", L"trail@"}) {
        EXPECT_TRUE(WideExists(base + name)) << std::string(name, name + wcslen(name));
    }
    EXPECT_FALSE(WideExists(Wide(scratch.Path()) + L"..\\escape.txt"));
}

TEST(FlatNames, NameRule)
{
    EXPECT_TRUE(Win32_IsUnpackableName(L"a@b"));
    EXPECT_FALSE(Win32_IsUnpackableName(L"nothing"));
    EXPECT_FALSE(Win32_IsUnpackableName(L"a@.@b"));
    EXPECT_FALSE(Win32_IsUnpackableName(L"C:@b"));
    // "a@" takes two characters, so this name has exactly FLAT_NAME_MAX_BYTES of them and passes;
    // the next one is longer by one and is refused.
    EXPECT_TRUE(Win32_IsUnpackableName(L"a@" + std::wstring(FLAT_NAME_MAX_BYTES - 2, L'x')));
    EXPECT_FALSE(Win32_IsUnpackableName(L"a@" + std::wstring(FLAT_NAME_MAX_BYTES - 1, L'x')));
}

}  // namespace
