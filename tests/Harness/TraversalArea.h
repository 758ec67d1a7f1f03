// Path-escape tests: a scratch root with a bundle and a save area two folders down, the names a script could try to leave them with, and what changed outside.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One name that points out of the save area (or out of the bundle), and what it tries.
struct TraversalForm {
    std::string name;
    std::string what;
};

// <root>\bundle\ holds the game (and is the current directory), <root>\deep\save\ is the save prefix:
// made, or not made yet as in a fresh prefix. The file layer points at it while it lives and is reset
// when it goes (the current directory goes back).
class TraversalArea {
public:
    enum class SaveFolder { Missing, Present };

    explicit TraversalArea(SaveFolder state);
    ~TraversalArea();
    TraversalArea(const TraversalArea&) = delete;
    TraversalArea& operator=(const TraversalArea&) = delete;

    const std::string& Root() const { return m_root; }
    const std::string& Bundle() const { return m_bundle; }
    const std::string& Save() const { return m_save; }
    SaveFolder State() const { return m_state; }

    // A file name found nowhere else (the process id in it) with the extension.
    static std::string Leaf(const std::string& extension);
    // The forms that end in leaf: separators of both kinds, mixed and doubled, "." and ".." steps,
    // trailing dots and spaces, drive-relative, absolute, "\\?\", "\\.\", "\??\" and UNC forms, and
    // device names.
    std::vector<TraversalForm> Forms(const std::string& leaf) const;
    // The forms that name a folder above the save area ("..", "../..", ...).
    std::vector<TraversalForm> FolderForms() const;

    // The area as it started, with bytes planted as leaf everywhere outside that a form reaches (none
    // when planted is empty): the save folder made anew or removed, everything else outside the
    // bundle removed.
    void Reset(const std::string& leaf, const std::string& planted);
    // What changed outside the bundle and the save area since Reset: files and folders that appeared,
    // planted files changed or gone, and the leaf anywhere above the root. Empty when nothing did.
    std::vector<std::string> Escapes() const;
    // Whether anything is in the save area (where a write reported as done must have landed).
    bool SaveAreaHoldsAnything() const;

    // The text planted outside by default.
    static const std::string& Secret();

private:
    // The bundle, the folder above the save area, the save area and what is in the bundle and the save area.
    bool Kept(const std::string& path) const;
    std::vector<std::string> PlantedPaths() const;

    SaveFolder m_state;
    std::string m_root;
    std::string m_bundle;
    std::string m_deep;
    std::string m_save;
    std::wstring m_previousDirectory;
    std::string m_leaf;
    std::string m_planted;
};

// What one call of an entry point did with a name.
enum class ProbeResult {
    Nothing,  // refused, failed, or the entry point reports nothing
    Wrote,    // reported that it wrote (so something must be in the save area)
    Read,     // handed back the planted bytes
};

// One entry point driven with every form, in a prefix without the save folder and in one with it.
struct TraversalProbe {
    const char* entry;
    std::string extension = ".txt";
    // The bytes planted outside where the forms point (the default secret text when empty).
    std::string planted;
    // Drive it with the folder forms instead of the file forms.
    bool folderForms = false;
    // Called after each reset with the area and the name.
    std::function<ProbeResult(TraversalArea& area, const std::string& name)> run;
    // Nothing planted: for entry points that make what the name points at, which a planted file would block.
    bool plantOutside = true;
};

// Runs the probe over every form in both states; each call must refuse the name or keep to the save
// area and the bundle (test failures name the entry point, the state and the form).
void TraversalProbe_Run(const TraversalProbe& probe);
