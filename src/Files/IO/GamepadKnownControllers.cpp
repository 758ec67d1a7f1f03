// The known-controller table: the rows the back end consults to leave XInput's devices to XInput.
#include "Files/IO/GamepadKnownControllers.h"

namespace {

struct KnownController {
    uint32_t usbId;
    int32_t kind;
    const char* name;
};

// The rows of the table; the full list of the Xbox kinds joins it from the build's generated table.
constexpr KnownController kKnownControllers[] = {
    {0x0079181a, 33, nullptr},
    {0x045e028e, KNOWN_CONTROLLER_XBOX360, "Xbox 360 Controller"},
    {0x045e02d1, KNOWN_CONTROLLER_XBOXONE, "Xbox One Controller"},
};

}  // namespace

int32_t KnownController_Kind(uint32_t usbId)
{
    for (const KnownController& row : kKnownControllers) {
        if (row.usbId == usbId) return row.kind;
    }
    return 0;
}
