// A fresh folder under the system's temporary folder for one test, deleted with its contents afterwards.
#pragma once

#include <string>

class ScratchFolder {
public:
    // Creates %TEMP%\tandrel-<tag>-<process id>-<n>\ (a new one each time).
    explicit ScratchFolder(const char* tag);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder's path with a trailing backslash.
    const std::string& Path() const { return m_path; }
    // Path() + relative.
    std::string operator/(const std::string& relative) const { return m_path + relative; }

    // Writes bytes to the file at relative (its folders must exist); true on success.
    bool WriteFile(const std::string& relative, const std::string& bytes) const;
    // The whole content of the file at an absolute path, or an empty text.
    static std::string ReadFile(const std::string& path);
    static bool Exists(const std::string& path);

private:
    std::string m_path;
};

// Deletes a folder and everything in it (attributes that block deletion are cleared).
void ScratchFolder_DeleteTree(const std::string& path);
