// The tick's recorded-data step until the recording side provides it: no input is ever started.
#include "Files/Sound/Audio_Interface.h"

void Audio_TickInputs()
{
}
