// Folding paths through the system's path normaliser, with the forms that would reach past it refused.
#include "Files/Support/Win32/Support_PathFold.h"

#include "Files/Support/WideText.h"

#include <windows.h>

#include <cstring>

namespace {

// Segments of a folded path start here: after "X:\", or after the two separators of "\\server".
constexpr size_t DRIVE_ROOT_LENGTH = 3;
constexpr size_t UNC_ROOT_LENGTH = 2;
// UTF-8 of the superscript digits one, two and three, which the system also takes as COM and LPT numbers.
constexpr const char* SUPERSCRIPT_DIGITS[] = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// "\\?\" and "\\.\" (either separator) hand the rest to the object namespace unfolded, and "\??\" is
// taken as an object-namespace path by the file calls themselves.
bool IsNamespacePath(const std::wstring& path)
{
    if (path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.')) {
        return true;
    }
    return path.size() >= 4 && IsSeparator(path[0]) && path[1] == L'?' && path[2] == L'?' && IsSeparator(path[3]);
}

std::wstring FullPathOf(const std::wstring& path)
{
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return std::wstring();
    }
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    full.resize(written < length ? written : 0);
    return full;
}

// Where the segments of a folded path start; 0 when it is neither a drive path nor a UNC path.
size_t SegmentsStart(const std::wstring& full)
{
    if (full.size() >= DRIVE_ROOT_LENGTH && IsDriveLetter(full[0]) && full[1] == L':' && full[2] == L'\\') {
        return DRIVE_ROOT_LENGTH;
    }
    if (full.size() > UNC_ROOT_LENGTH && full[0] == L'\\' && full[1] == L'\\' && !IsSeparator(full[2])) {
        return UNC_ROOT_LENGTH;
    }
    return 0;
}

// Reserved device names open a device whatever folder or extension they come with.
bool IsDeviceName(std::string segment)
{
    const size_t dot = segment.find('.');
    if (dot != std::string::npos) {
        segment.resize(dot);
    }
    while (!segment.empty() && segment.back() == ' ') {
        segment.pop_back();
    }
    for (char& c : segment) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    if (segment == "CON" || segment == "PRN" || segment == "AUX" || segment == "NUL" || segment == "CONIN$" ||
        segment == "CONOUT$") {
        return true;
    }
    if (segment.size() < 4 || (segment.compare(0, 3, "COM") != 0 && segment.compare(0, 3, "LPT") != 0)) {
        return false;
    }
    const std::string number = segment.substr(3);
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') {
        return true;
    }
    for (const char* digit : SUPERSCRIPT_DIGITS) {
        if (number == digit) {
            return true;
        }
    }
    return false;
}

// A segment the file system could read as a step up, as a stream or as a device.
bool IsUnsafeSegment(const std::string& segment)
{
    if (segment.find(':') != std::string::npos) {
        return true;
    }
    const bool dotsAndSpaces = !segment.empty() && segment.find_first_not_of(". ") == std::string::npos;
    return dotsAndSpaces || IsDeviceName(segment);
}

bool HasUnsafeSegment(const std::string& full, size_t start)
{
    while (start <= full.size()) {
        size_t end = full.find('\\', start);
        if (end == std::string::npos) {
            end = full.size();
        }
        if (IsUnsafeSegment(full.substr(start, end - start))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

bool Support_IsRelativePath(const char* path)
{
    if (path == nullptr) {
        return false;
    }
    const bool drive = IsDriveLetter(static_cast<unsigned char>(path[0])) && path[1] == ':';
    return !drive && path[0] != '\\' && path[0] != '/';
}

std::string Support_FoldPath(const char* path)
{
    if (path == nullptr || *path == 0) {
        return std::string();
    }
    const std::wstring wide = WideText_FromUTF8(path);
    if (IsNamespacePath(wide)) {
        return std::string();
    }
    const std::wstring full = FullPathOf(wide);
    const size_t start = SegmentsStart(full);
    // The file calls normalise the text they are given once more: a text that would change there is
    // not the path that was tested.
    if (start == 0 || IsNamespacePath(full) || FullPathOf(full) != full) {
        return std::string();
    }
    const std::string text = WideText_ToUTF8(full.c_str());
    return HasUnsafeSegment(text, start) ? std::string() : text;
}
