// The known-controller lookup over the generated table's rows.
#include "Files/IO/GamepadKnownControllers.h"

int32_t KnownController_Kind(uint32_t usbId)
{
    for (const KnownControllerRow& row : KnownController_Rows()) {
        if (row.usbId == usbId) return row.kind;
    }
    return 0;
}
