// The main of every test executable: runs a requested child body, otherwise the GoogleTest cases.
#include "Platform/MemoryManager.h"
#include "Support/ChildProcess.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    MemoryManager::Init();
    int exitCode = 0;
    if (TestChild_Dispatch(argc, argv, &exitCode)) {
        return exitCode;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
