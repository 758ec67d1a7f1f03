// The splash: "splash.png" beside the game, drawn fitted into the back buffer for five frames at start-up.
#pragma once

// Frames shown and the pause between them.
constexpr int SPLASH_FRAMES = 5;
constexpr unsigned SPLASH_FRAME_PAUSE_MS = 500;

// Whether the game's folder holds "splash.png".
bool Win32_ShouldShowSplash();

// Frame 0-4: draws the splash fitted into the back buffer (frames after the first wait first); a
// negative frame frees the image and its texture.
void Win32_DrawSplash(int frame);

// The image's place in a back buffer of W x H without distortion: {left, top, right, bottom}.
struct SplashRect {
    float left, top, right, bottom;
};
SplashRect Win32_FitSplash(float backWidth, float backHeight, float imageWidth, float imageHeight);
