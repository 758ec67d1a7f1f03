// A short clip the host's GStreamer tools make once per run, for playing real files under Wine.
#pragma once

#include <string>

// The clip's picture size: colour bars as raw BGRx frames, 30 at 30 per second.
constexpr int kHostClipWidth = 64;
constexpr int kHostClipHeight = 48;

// The clip's path, made on first use (a colour-bar pattern and a stereo tone that ends after under
// half a second, before the pictures, as raw BGRx frames and 16-bit PCM in AVI); empty when the
// host has no gst-launch-1.0. *made tells whether the tools finished it.
std::string HostVideoClip_Path(bool* made);
// The pixel row where the clip's bars lie: Wine hands raw RGB frames over bottom-up or top-down,
// so the row near the top is taken when its first pixel is the light grey bar, else the one near
// the bottom. redAt(x, y) answers the red byte of a pixel.
template <typename F>
int HostVideoClip_BarRow(F redAt)
{
    constexpr int kEdge = 2;
    // The grey bar is three quarters bright: well above this, where the bottom rows are dark.
    constexpr int kLight = 150;
    return redAt(kEdge, kEdge) > kLight ? kEdge : kHostClipHeight - 1 - kEdge;
}
