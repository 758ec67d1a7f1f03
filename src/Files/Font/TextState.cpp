// The text-drawing state: one record on the main thread.
#include "Files/Font/TextState.h"

namespace {

TextState g_TextState;

}  // namespace

const TextState& GR_Text_GetState()
{
    return g_TextState;
}

void GR_Text_ResetState()
{
    g_TextState = TextState{};
}
