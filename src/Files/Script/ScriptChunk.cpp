// Scripts chunk (SCPT): the loader keeps the payload until the loader that reads it is built.
// Declared with the runner core's chunk loaders, which call it.
#include <cstdint>

bool Script_Load(const uint8_t* payload, uint32_t length, const uint8_t* image);
void Script_Init();

namespace {

const uint8_t* s_scriptPayload = nullptr;
uint32_t s_scriptLength = 0;

}  // namespace

bool Script_Load(const uint8_t* payload, uint32_t length, const uint8_t*)
{
    s_scriptPayload = payload;
    s_scriptLength = length;
    return true;
}

void Script_Init()
{
    s_scriptPayload = nullptr;
    s_scriptLength = 0;
}
