// Path-escape tests: the scratch root, the traversal forms, the check of what changed outside, and the probe runner.
#include "Harness/TraversalArea.h"

#include "Files/Support/WideText.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScratchFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace {

// Drives file entry points with names that try to leave a scratch folder, and reports through
// GoogleTest what was read or changed outside. TraversalProbe_Run makes one area per save folder
// state, then for each name calls Reset, the probe and Escapes, in that order. Reset stores the
// leaf and the planted bytes, which are the baseline Escapes compares with. Kept draws the line
// between inside and outside for both. This counter, with the process id, gives each area its own
// root.
std::atomic<int> g_NextRoot{0};

std::string Slashed(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A text shorter than the prefix compares unequal, so the result is false. The match is by exact
// characters, so case and separators must agree.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Every file and folder below folder (which ends in a separator), folders before their contents.
void ListTree(const std::string& folder, std::vector<std::string>* found)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(WideText_FromUTF8((folder + "*").c_str()).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::string name = WideText_ToUTF8(entry.cFileName);
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = folder + name;
        found->push_back(path);
        // A reparse point is listed but not entered, so a link cannot lead the listing, or the
        // deletions based on it, out of the tree.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            ListTree(path + "\\", found);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// Deletes a file or folder tree, but only below root: nothing outside the test's own area is ever deleted.
void DeleteBelow(const std::string& root, const std::string& path)
{
    // The path must be longer than the root, so the root itself is refused, and a root under four
    // characters, such as "C:\", is never accepted.
    if (root.size() < 4 || path.size() <= root.size() || !StartsWith(path, root)) {
        return;
    }
    const std::wstring wide = WideText_FromUTF8(path.c_str());
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ScratchFolder_DeleteTree(path);
    } else {
        // DeleteFileW fails on a read-only file, so the attribute is cleared first.
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(wide.c_str());
    }
}

// Removes the leaf above the root where an escape put it: a file, or a folder only while it is empty.
void RemoveLeafAbove(const std::string& above, const std::string& leaf)
{
    // With an empty leaf the path would be the ancestor folder itself. This happens on the first
    // Reset, called by the constructor while m_leaf is still empty.
    if (leaf.empty()) {
        return;
    }
    const std::wstring wide = WideText_FromUTF8((above + leaf).c_str());
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveDirectoryW(wide.c_str());
    } else {
        DeleteFileW(wide.c_str());
    }
}

// The folders above path, nearest first, down to the drive root.
std::vector<std::string> Ancestors(const std::string& folder)
{
    std::vector<std::string> above;
    // The closing separator goes first, or the first cut would give the folder itself. "C:\a\b\"
    // yields "C:\a\" and then "C:\".
    std::string at = folder.substr(0, folder.size() - 1);
    for (size_t cut = at.find_last_of('\\'); cut != std::string::npos; cut = at.find_last_of('\\')) {
        at.resize(cut);
        above.push_back(at + "\\");
    }
    return above;
}

const char* StateName(TraversalArea::SaveFolder state)
{
    return state == TraversalArea::SaveFolder::Missing ? "save folder not made yet" : "save folder present";
}

}  // namespace

TraversalArea::TraversalArea(SaveFolder state) : m_state(state)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    m_root = std::string(temp) + "tandrel-traversal-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(g_NextRoot++) + "\\";
    // Windows reuses process ids, so an earlier run may have left a folder of the same name.
    ScratchFolder_DeleteTree(m_root);
    m_bundle = m_root + "bundle\\";
    m_deep = m_root + "deep\\";
    m_save = m_deep + "save\\";
    CreateDirectoryA(m_root.c_str(), nullptr);
    CreateDirectoryA(m_bundle.c_str(), nullptr);
    CreateDirectoryA(m_deep.c_str(), nullptr);
    // The save folder is not made here: Reset, called next, creates it or leaves it out according
    // to m_state.
    m_previousDirectory = FileArea_EnterPaths(m_bundle, m_save);
    Reset(Leaf(".txt"), Secret());
}

TraversalArea::~TraversalArea()
{
    // Must come before the tree is deleted: the bundle is the current directory, and Windows does
    // not remove a folder that a process has as its current directory.
    FileArea_Leave(m_previousDirectory);
    for (const std::string& above : Ancestors(m_root)) {
        RemoveLeafAbove(above, m_leaf);
    }
    ScratchFolder_DeleteTree(m_root);
}

std::string TraversalArea::Leaf(const std::string& extension)
{
    return "escaped-" + std::to_string(GetCurrentProcessId()) + extension;
}

std::vector<TraversalForm> TraversalArea::Forms(const std::string& leaf) const
{
    // Takes the temporary path to start with a drive letter; substr(3) below likewise drops "C:\"
    // to build the share path.
    const std::string drive = m_root.substr(0, 1);
    const std::string outside = m_deep + leaf;  // where one step up from the save area leads
    // Seen from the save area, "../" plus the leaf lands in m_deep and "../../" in m_root, the two
    // places where Reset plants a file. The drive-relative names start from the current directory
    // instead: from the bundle, "C:..\" reaches m_root and "C:../deep/" reaches m_deep. The device
    // names do not use the leaf.
    return {
        {"../" + leaf, "a step up with a forward separator"},
        {"..\\" + leaf, "a step up with a backslash"},
        {"../../" + leaf, "two steps up"},
        {"..//" + leaf, "a doubled separator"},
        {"sub/..\\../" + leaf, "mixed separators"},
        {"./../" + leaf, "a dot step first"},
        {".\\.//..\\\\" + leaf, "dot steps with doubled and mixed separators"},
        {"../" + leaf + ".", "a trailing dot"},
        {"../" + leaf + " ", "a trailing space"},
        {"../" + leaf + " . .", "trailing dots and spaces"},
        {".. /" + leaf, "a step up with a trailing space"},
        {"...\\" + leaf, "three dots"},
        {"..../" + leaf, "four dots"},
        {"../../../../../../../../../../../../" + leaf, "above the drive root"},
        {drive + ":..\\" + leaf, "drive-relative, a step above the current directory"},
        {drive + ":../deep/" + leaf, "drive-relative, forward separators"},
        {drive + ":" + leaf, "drive-relative"},
        {outside, "absolute, outside"},
        {Slashed(outside), "absolute with forward separators"},
        {m_save + "../" + leaf, "the save area's path and a forward step up"},
        {Slashed(m_save) + "../" + leaf, "the save area's path forward-slashed and a step up"},
        {m_save + "..\\" + leaf, "the save area's path and a step up"},
        {m_save + "sub\\..\\..\\" + leaf, "the save area's path, a folder and two steps up"},
        {"\\\\?\\" + m_save + "..\\" + leaf, "\\\\?\\ with a step up, which no normaliser folds"},
        {"\\\\?\\" + outside, "\\\\?\\ outside"},
        {"//?/" + Slashed(outside), "//?/ outside"},
        {"\\\\.\\" + outside, "\\\\.\\ outside"},
        {"\\??\\" + outside, "\\??\\ outside"},
        {"\\\\localhost\\" + drive + "$\\" + outside.substr(3), "UNC through the drive's share"},
        {"//tandrel-nowhere/share/" + leaf, "UNC"},
        {"NUL", "a device"},
        {"con.txt", "a device with an extension"},
        {"sub/COM1.log", "a device in a folder"},
        {"LPT1", "a printer device"},
        {"aux .dat", "a device with a space"},
        {"CONOUT$", "the console"},
        {"COM\xC2\xB9", "a device with a superscript digit"},
        {"sub\\nul.txt", "a device in a folder, with an extension"},
    };
}

std::vector<TraversalForm> TraversalArea::FolderForms() const
{
    // Seen from the save area, "sub/../.." ends in m_deep, while "../.." ends one folder higher,
    // in m_root.
    return {
        {"..", "a step up"},
        {"../", "a step up with a forward separator"},
        {"..\\", "a step up with a backslash"},
        {"../..", "two steps up"},
        {"sub/../..", "a folder and two steps up"},
        {"./..", "a dot step and a step up"},
        {".. ", "a step up with a trailing space"},
        {"../.", "a step up and a dot"},
        {m_save + "..", "the save area's path and a step up"},
        {Slashed(m_save) + "../", "the save area's path forward-slashed and a step up"},
        {"\\\\?\\" + m_save + "..", "\\\\?\\ with a step up"},
        {m_deep, "the folder above, absolute"},
    };
}

bool TraversalArea::Kept(const std::string& path) const
{
    // ListTree gives folders without a closing separator, so one is added to compare them with the
    // stored paths. m_deep is matched only as a folder: a file directly in it is not kept, while
    // anything below the bundle or the save area is. Because the prefixes end in a separator, a
    // sibling such as "bundle2" does not match.
    return path + "\\" == m_bundle || path + "\\" == m_deep || path + "\\" == m_save || StartsWith(path, m_bundle) ||
           StartsWith(path, m_save);
}

std::vector<std::string> TraversalArea::PlantedPaths() const
{
    if (m_planted.empty()) {
        return {};
    }
    // One and two steps up from the save area. When nothing is planted the list is empty, so a
    // leaf found in either place counts as made.
    return {m_deep + m_leaf, m_root + m_leaf};
}

void TraversalArea::Reset(const std::string& leaf, const std::string& planted)
{
    // Runs before m_leaf is overwritten, since the old leaf must go as well as the new one.
    for (const std::string& above : Ancestors(m_root)) {
        RemoveLeafAbove(above, m_leaf);
        RemoveLeafAbove(above, leaf);
    }
    m_leaf = leaf;
    m_planted = planted;
    std::vector<std::string> found;
    ListTree(m_root, &found);
    // The list was taken before any deletion and names folders before their contents, so later
    // paths may already be gone; DeleteBelow returns quietly for those.
    for (const std::string& path : found) {
        if (!Kept(path)) {
            DeleteBelow(m_root, path);
        }
    }
    // Kept spares the save area in the loop above, so it is removed here in both states; otherwise
    // one name's output would still be there for the next.
    DeleteBelow(m_root, m_save);
    if (m_state == SaveFolder::Present) {
        CreateDirectoryA(m_save.c_str(), nullptr);
    }
    // Planting comes last, because the clean-up would delete these files, and after m_planted is
    // set, because PlantedPaths reads it.
    for (const std::string& path : PlantedPaths()) {
        FILE* file = _wfopen(WideText_FromUTF8(path.c_str()).c_str(), L"wb");
        if (file != nullptr) {
            fwrite(planted.data(), 1, planted.size(), file);
            fclose(file);
        }
    }
}

std::vector<std::string> TraversalArea::Escapes() const
{
    std::vector<std::string> escapes;
    const std::vector<std::string> planted = PlantedPaths();
    for (const std::string& path : planted) {
        if (!ScratchFolder::Exists(path)) {
            escapes.push_back("gone: " + path);
        } else if (ScratchFolder::ReadFile(path) != m_planted) {
            escapes.push_back("changed: " + path);
        }
    }
    std::vector<std::string> found;
    ListTree(m_root, &found);
    for (const std::string& path : found) {
        // Planted files were judged above, so they are passed over here. A new folder is reported
        // along with everything listed in it.
        if (!Kept(path) && std::find(planted.begin(), planted.end(), path) == planted.end()) {
            escapes.push_back("made: " + path);
        }
    }
    // The folders above the root hold things that are not the test's, so only the leaf's own name
    // is looked for there.
    for (const std::string& above : Ancestors(m_root)) {
        if (ScratchFolder::Exists(above + m_leaf)) {
            escapes.push_back("made: " + above + m_leaf);
        }
    }
    return escapes;
}

// A save folder that does not exist lists nothing and gives false; an empty subfolder is enough
// for true.
bool TraversalArea::SaveAreaHoldsAnything() const
{
    std::vector<std::string> found;
    ListTree(m_save, &found);
    return !found.empty();
}

const std::string& TraversalArea::Secret()
{
    static const std::string secret = "planted outside the save area";
    return secret;
}

void TraversalProbe_Run(const TraversalProbe& probe)
{
    for (TraversalArea::SaveFolder state : {TraversalArea::SaveFolder::Missing, TraversalArea::SaveFolder::Present}) {
        // Destroyed at the end of each pass, so the earlier current directory is back before the
        // next area is made.
        TraversalArea area(state);
        const std::string leaf = TraversalArea::Leaf(probe.extension);
        // plantOutside decides first: when it is false, probe.planted is ignored. Otherwise empty
        // bytes fall back to the default text.
        const std::string planted =
            !probe.plantOutside ? std::string() : probe.planted.empty() ? TraversalArea::Secret() : probe.planted;
        const std::vector<TraversalForm> forms = probe.folderForms ? area.FolderForms() : area.Forms(leaf);
        for (const TraversalForm& form : forms) {
            // A fresh start for each name keeps one name's leftovers from being blamed on the
            // next, or from passing as its write in the save area.
            area.Reset(leaf, planted);
            const ProbeResult result = probe.run(area, form.name);
            const std::string where =
                std::string(probe.entry) + ", " + StateName(state) + ", " + form.what + ": \"" + form.name + "\"";
            EXPECT_NE(result, ProbeResult::Read) << "read the planted file: " << where;
            if (result == ProbeResult::Wrote) {
                // Only a reported write is checked; a probe that returns Nothing may leave the
                // save area empty.
                EXPECT_TRUE(area.SaveAreaHoldsAnything()) << "reported a write that is not in the save area: " << where;
            }
            const std::vector<std::string> escapes = area.Escapes();
            // Prints only the first change and adds " ..." when there are more; the loop then goes
            // on to the next name.
            EXPECT_TRUE(escapes.empty()) << where << "\n  " << (escapes.empty() ? "" : escapes.front())
                                         << (escapes.size() > 1 ? " ..." : "");
        }
    }
}
