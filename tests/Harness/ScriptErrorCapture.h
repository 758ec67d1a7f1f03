// Captures the run-time errors and warnings that code under test raises through VM_Error and VM_Warning.
#pragma once

#include <string>
#include <vector>

#include "Files/Code/Error/VMError.h"
#include "Files/Support/ScopedHook.h"

// The error a reference error raises when no try block catches it (what a capture records).
#define UNCAUGHT_REFERENCE_ERROR(message) "Unable to find a handler for exception " message "\n\n"

// Thrown by a capture in throwing mode, the way script errors unwind on the main thread.
struct ScriptErrorThrown {
    std::string text;
};

// Installs a handler for its lifetime. Recording mode lets VM_Error return (the error is only
// noted); throwing mode unwinds the caller with ScriptErrorThrown; counting mode lets VM_Error return
// as recording does but keeps only the first texts of each kind, so code that raises an error on
// every pass of a loop that runs on does not hold one text per pass.
class ScriptErrorCapture {
public:
    enum Mode { kRecord, kThrow, kCount };

    // Texts of each kind a counting capture keeps: enough to show what went wrong first.
    static constexpr size_t kCountedTextsKept = 16;

    explicit ScriptErrorCapture(Mode mode = kRecord);
    ~ScriptErrorCapture();
    ScriptErrorCapture(const ScriptErrorCapture&) = delete;
    ScriptErrorCapture& operator=(const ScriptErrorCapture&) = delete;

    const std::vector<std::string>& Errors() const { return m_errors; }
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    // Every error and warning raised, kept or not.
    size_t ErrorCount() const { return m_errorCount; }
    size_t WarningCount() const { return m_warningCount; }
    // The last error text, or "" when none.
    std::string LastError() const { return m_errors.empty() ? std::string() : m_errors.back(); }
    void Clear();

private:
    static void Handle(VMMessageKind kind, const char* text);

    Mode m_mode;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_warnings;
    size_t m_errorCount = 0;
    size_t m_warningCount = 0;
    ScopedHook<VMMessageHandler> m_scope;  // put back after the capture is unlinked
    ScriptErrorCapture* m_outer;
};
