// The asynchronous pass. The request list and the callback queue belong to the networking and
// debug-overlay work that is not built yet: until then nothing is ever queued, so the pass is empty.
#include "Files/Run/RunAsync.h"

void Run_ProcessAsyncHttp() {}
