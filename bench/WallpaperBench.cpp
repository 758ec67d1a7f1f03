// Benchmark of one wallpaper link step with nothing to read, against the bare ready-bytes query it rests on.
#include <benchmark/benchmark.h>

#include "Files/Networking/kvSocket.h"
#include "WallpaperTestSupport.h"
#include "wallpaper/WallpaperLink.h"

namespace {

void BM_WallpaperProcessIdle(benchmark::State& state)
{
    Companion companion;
    Wallpaper_StartLink(companion.Port());
    WallpaperLink* link = Wallpaper_GetState();
    if (link->socket == nullptr || !companion.Accept()) {
        Wallpaper_EndLink();
        state.SkipWithError("the companion did not connect");
        return;
    }
    // No ping falls due during the run.
    link->pingInterval = INT64_MAX / 2;
    for (auto _ : state) {
        Wallpaper_Process();
    }
    Wallpaper_EndLink();
}

void BM_WallpaperProcessIdle_Anchor(benchmark::State& state)
{
    Companion companion;
    kvSocket socket(eSocketType_tcp, kSocketScriptMessageLimit);
    Net_Startup();
    if (socket.ConnectTCP("127.0.0.1", companion.Port()) != 0 || !companion.Accept()) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(socket.Available());
    }
}

}  // namespace

BENCHMARK(BM_WallpaperProcessIdle);
BENCHMARK(BM_WallpaperProcessIdle_Anchor);
