// Set-up shared by the debugger tests: the thread that runs them is the game's main thread.
#include "Files/Support/MainThread.h"

namespace {

// Static initialisation runs on the thread that runs main and the tests.
const bool g_MainThreadMarked = (Runner_MarkMainThread(), true);

}  // namespace
