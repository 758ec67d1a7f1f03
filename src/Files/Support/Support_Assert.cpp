// SUPPORT_ASSERT: the switch and the report of a failed check.
#include "Files/Support/Support_Assert.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct AssertState {
    bool active = false;
};

AssertState g_Assert;

}  // namespace

bool Support_AssertionsActive()
{
    return g_Assert.active;
}

void Support_SetAssertionsActive(bool active)
{
    g_Assert.active = active;
}

void Support_AssertionFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}
