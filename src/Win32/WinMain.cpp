// The program's entry: for now it only starts and ends, until the runner core is built.
#include "Platform/MemoryManager.h"
#include "Win32/RunnerHooks.h"

#include <windows.h>

#include <cstdio>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    MemoryManager::Init();
    Win32_InstallHooks();
    std::printf("Tandrel runner: the runner core is not built yet; nothing to run.\n");
    return 0;
}
