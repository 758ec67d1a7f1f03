// The high-score built-ins of the interaction family over the ten-place table of the save area.
#include "Files/Builtins/HighscoreBuiltins.h"

#include "Files/Font/TextDraw.h"
#include "Files/Font/TextLayout.h"
#include "Files/Run/Run_Score.h"

#include <cstdio>

namespace {

// The text drawing's "font line height" and "no wrap".
constexpr int32_t TEXT_DEFAULT_SEPARATION = -1;
constexpr int32_t TEXT_NO_WRAP = -1;

}  // namespace

// The old file is not read after a clear, and the cleared table replaces it at shutdown.
BUILTIN_FUNCTION(F_HighscoreClear) { Highscore_Reset(); }

BUILTIN_FUNCTION(F_HighscoreAdd)
{
    const char* name = KVGetString(args, 0);
    const int32_t score = KVGetInt32(args, 1);
    Highscore_LoadOnce();
    Highscore_Add(name, score);
}

BUILTIN_FUNCTION(F_HighscoreValue)
{
    const int32_t place = KVGetInt32(args, 0);
    Highscore_LoadOnce();
    RValue_SetReal(&result, Highscore_GetValue(place));
}

// Places outside 1 to 10 (and nameless places) give "".
BUILTIN_FUNCTION(F_HighscoreName)
{
    const int32_t place = KVGetInt32(args, 0);
    Highscore_LoadOnce();
    const char* name = Highscore_GetName(place);
    RValue_SetString(&result, name != nullptr ? name : "");
}

// Ten rows of (y2 - y1) / 10 pixels: the name at x1, the score ending at x2.
BUILTIN_FUNCTION(F_DrawHighscore)
{
    const int32_t x1 = KVGetInt32(args, 0);
    int32_t y = KVGetInt32(args, 1);
    const int32_t x2 = KVGetInt32(args, 2);
    const int32_t y2 = KVGetInt32(args, 3);
    Highscore_LoadOnce();
    const int32_t row = static_cast<int32_t>((static_cast<int64_t>(y2) - y) / HIGHSCORE_PLACES);
    for (int32_t place = 1; place <= HIGHSCORE_PLACES; ++place, y += row) {
        const char* name = Highscore_GetName(place);
        GR_Text_Draw(static_cast<float>(x1), static_cast<float>(y), name != nullptr ? name : "",
                     TEXT_DEFAULT_SEPARATION, TEXT_NO_WRAP);
        char score[16];
        std::snprintf(score, sizeof score, "%d", Highscore_GetValue(place));
        const int32_t width = GR_Text_GetWidth(score, TEXT_NO_WRAP, TEXT_DEFAULT_SEPARATION);
        GR_Text_Draw(static_cast<float>(x2 - width), static_cast<float>(y), score, TEXT_DEFAULT_SEPARATION,
                     TEXT_NO_WRAP);
    }
}
