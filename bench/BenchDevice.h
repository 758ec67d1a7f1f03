// The benchmarks' shared device: a hidden window with a started frame, and a wait for the device's work.
#pragma once

#include <cstdint>

// Side of the square back buffer the graphics benchmarks draw into.
constexpr int32_t kBenchTargetSide = 256;

// Makes the window and device once for the process, then gives the device as every benchmark finds
// it (BenchDevice_Reset); false when there is no device.
bool BenchDevice_Ensure();
// Ends what an earlier benchmark left open on the device: its pending batch drawn, the device idle,
// the batcher's device buffers released (a benchmark's giant frames leave gigabytes of them), the
// render targets back to the screen, and a fresh scene begun with the batcher's counts at zero
// (benchmarks that draw without ending their frame leave them counting on).
void BenchDevice_Reset();
// Makes the device anew when a benchmark used it since the last time (the reporter calls it after
// each benchmark), and begins a scene on it. Under Wine the host side keeps the memory of every
// buffer and texture a device ever made, for reuse, until the device goes: without this, each
// drawing benchmark's peak of device memory stayed resident for the rest of the run. Textures,
// targets and shaders are made again on their next use, as after a device loss.
void BenchDevice_Renew();
// The device's hidden window (null before BenchDevice_Ensure made it).
struct HWND__;
HWND__* BenchDevice_Window();
// Waits until the device has executed everything submitted, so that its work is timed too.
void BenchDevice_Wait();
