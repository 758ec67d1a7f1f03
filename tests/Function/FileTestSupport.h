// Shared set-up of the file family's tests: scratch bundle and save area, the family registered, errors and the error console captured.
#pragma once

#include "BuiltinCall.h"
#include "Harness/ConsoleCapture.h"
#include "Harness/FileAreaTest.h"
#include "Harness/ScriptErrorCapture.h"

#include <string>
#include <vector>

class FileFamilyTest : public FileAreaTest {
protected:
    void SetUp() override;
    // Closes every handle (open files are written back) and the search before the areas go.
    void TearDown() override;

    // The result of a built-in as a real (NaN for other kinds) or as a text ("<not a string>").
    static double Real(const char* name, const std::vector<builtin_test::Value>& args);
    static std::string Text(const char* name, const std::vector<builtin_test::Value>& args);
    // A bool result as 1 or 0; -1 for other kinds.
    static int Bool(const char* name, const std::vector<builtin_test::Value>& args);
    // The bytes of a file of the save area or the bundle ("<missing>" when there is none).
    std::string Saved(const std::string& relative) const;
    std::string Bundled(const std::string& relative) const;

    ScriptErrorCapture m_errors;
    ConsoleCapture m_console{&ErrorConsole};
};
