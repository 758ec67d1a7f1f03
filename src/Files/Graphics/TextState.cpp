// The text-drawing state: one record on the main thread.
#include "Files/Graphics/TextState.h"

namespace {

TextState g_TextState;

}  // namespace

const TextState& GR_Text_GetState()
{
    return g_TextState;
}

TextState& GR_Text_EditState()
{
    return g_TextState;
}

void GR_Text_Reset()
{
    CFontTD* builtin = g_TextState.builtinFont;
    g_TextState = TextState{};
    g_TextState.builtinFont = builtin;
}
