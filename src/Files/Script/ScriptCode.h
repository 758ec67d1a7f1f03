// The code block of each script slot, as script calls from byte code find it.
#pragma once

#include <cstdint>

class CCode;

// Binds a script slot to its code block (not owned); null unbinds it.
void Script_SetCode(int32_t index, CCode* code);

// The code block of a script slot; null for slots without one and outside the table.
CCode* Script_GetCode(int32_t index);

// Forgets every binding.
void Script_ClearCode();
