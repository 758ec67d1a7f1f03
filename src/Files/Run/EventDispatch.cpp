// Event dispatch: definitions carry no event maps yet, so every event finds no handler.
#include "Files/Run/EventDispatch.h"

bool PerformEventGuarded(CInstance* self, CInstance* /*other*/, int32_t /*type*/, int32_t /*subtype*/)
{
    return self != nullptr;
}
