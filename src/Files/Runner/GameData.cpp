// The loaded game data image's bounds.
#include "Files/Runner/GameData.h"

namespace {

const uint8_t* s_image = nullptr;
uint32_t s_size = 0;

}  // namespace

void GameData_SetImage(const uint8_t* image, uint32_t size)
{
    s_image = image;
    s_size = image != nullptr ? size : 0;
}

const uint8_t* GameData_GetImage()
{
    return s_image;
}

uint32_t GameData_GetSize()
{
    return s_size;
}

bool GameData_Contains(const void* pointer)
{
    if (s_image == nullptr || pointer == nullptr) {
        return false;
    }
    auto address = reinterpret_cast<uintptr_t>(pointer);
    auto start = reinterpret_cast<uintptr_t>(s_image);
    // The start test comes first so the subtraction cannot wrap. The end is exclusive: with the
    // start at 1000 and size 16, address 1015 is inside and 1016 is not.
    return address >= start && address - start < s_size;
}
