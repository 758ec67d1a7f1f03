// Shared set-up of the file family's tests.
#include "FileTestSupport.h"

#include "Files/Builtins/FileFamily.h"
#include "Files/Builtins/FileSystemBuiltins.h"
#include "Files/IO/FileHandleTable.h"

#include <cmath>

using builtin_test::CallBuiltin;

// Brackets each test with a freshly registered file family and gives the tests short ways to call
// it. Real, Text and Bool run a built-in by name and unwrap its result, while Saved and Bundled
// read the disk directly. The base fixture is set up first and torn down last, around the family's
// own state.
void FileFamilyTest::SetUp()
{
    FileAreaTest::SetUp();
    Function_FreeAll();
    File_RegisterBuiltins();
}

void FileFamilyTest::TearDown()
{
    File_CloseAll();
    FileSearch_End();
    File_CloseCurrentIni();
    Function_FreeAll();
    FileAreaTest::TearDown();
}

double FileFamilyTest::Real(const char* name, const std::vector<builtin_test::Value>& args)
{
    const builtin_test::Value result = CallBuiltin(name, args);
    // NaN equals nothing, so a result of another kind fails any equality check.
    return result.value.Kind() == KIND_NUMBER ? result.value.real : std::nan("");
}

std::string FileFamilyTest::Text(const char* name, const std::vector<builtin_test::Value>& args)
{
    return CallBuiltin(name, args).Text();
}

int FileFamilyTest::Bool(const char* name, const std::vector<builtin_test::Value>& args)
{
    const builtin_test::Value result = CallBuiltin(name, args);
    return result.value.Kind() == KIND_BOOL ? (result.value.real != 0.0 ? 1 : 0) : -1;
}

std::string FileFamilyTest::Saved(const std::string& relative) const
{
    return ScratchFolder::Exists(m_save / relative) ? ScratchFolder::ReadFile(m_save / relative) : "<missing>";
}

std::string FileFamilyTest::Bundled(const std::string& relative) const
{
    return ScratchFolder::Exists(m_bundle / relative) ? ScratchFolder::ReadFile(m_bundle / relative) : "<missing>";
}
