// The known-controller table: controller kinds by USB id (vendor id x 65536 + product id).
#pragma once

#include <cstdint>
#include <span>

// The kinds XInput serves.
constexpr int32_t KNOWN_CONTROLLER_XBOX360 = 31;
constexpr int32_t KNOWN_CONTROLLER_XBOXONE = 32;

struct KnownControllerRow {
    uint32_t usbId;
    int32_t kind;
    const char* name;  // null for most rows
};

// The table's rows, generated at build time from the controller-type list the build fetches.
std::span<const KnownControllerRow> KnownController_Rows();

// The kind of a USB id, or 0 when the table does not list it.
int32_t KnownController_Kind(uint32_t usbId);
