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

// Makes a symbolic link at link naming target (absolute paths); where the system's call does nothing
// (Wine), the link is made on the host side with ln. True when the link exists afterwards.
bool ScratchFolder_MakeLink(const std::string& link, const std::string& target);

// The host path of a Windows path under Wine, or an empty text elsewhere.
std::string ScratchFolder_HostPath(const std::string& path);

// Runs script (no double quotes in it) with the host's /bin/sh and waits until awaited exists (Wine
// does not wait for host processes): the script ends by renaming its finished output to awaited.
// False when it never appears.
bool ScratchFolder_RunHostShell(const std::string& script, const std::string& awaited);

// Removes a link itself, never what it names.
void ScratchFolder_RemoveLink(const std::string& link);

// Deletes a folder and everything in it (attributes that block deletion are cleared).
void ScratchFolder_DeleteTree(const std::string& path);
