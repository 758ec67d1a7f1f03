// Runs a copy of the real program (Tandrel.exe) in a scratch folder and watches its window, output and exit code.
#pragma once

#include "Harness/ScratchFolder.h"

#include <functional>
#include <mutex>

struct HWND__;
#include <string>
#include <vector>

struct RunnerChildResult {
    unsigned long exitCode = ~0ul;
    std::string output;  // standard output and error, CR LF turned into LF
    bool timedOut = false;
    bool sawWindow = false;
};

// A scratch folder holding a copy of the program; the child runs there with a private
// LOCALAPPDATA and APPDATA under the folder.
class RunnerChild {
public:
    RunnerChild();

    // The scratch folder (the program's folder).
    const ScratchFolder& Folder() const { return m_folder; }
    // Writes the game file beside the program under that name.
    bool WriteGame(const std::string& bytes, const std::string& name = "data.win") const;

    // Starts the program with the arguments and waits for it to end. With closeWindow, once the
    // child's window of class "KVTandrelKV" exists and closeWhen is found in its output (or at once
    // when closeWhen is empty), beforeClose (when given) is called with the window, and then WM_CLOSE is
    // posted to it. A child that does not end in time is killed.
    RunnerChildResult Run(const std::string& arguments, bool closeWindow = false,
                          const std::string& closeWhen = std::string(), unsigned timeoutMs = 60000,
                          const std::function<void(HWND__*)>& beforeClose = nullptr) const;

    // What the child running now has written so far (for a beforeClose that talks to it).
    std::string OutputSoFar() const;

private:
    ScratchFolder m_folder{"runner"};
    mutable std::mutex m_outputLock;
    mutable std::string m_output;
};

// The program's path in the build tree (beside the test programs' folder).
std::string RunnerChild_ProgramPath();
