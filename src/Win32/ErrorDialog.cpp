// The error dialog: for now the text goes to the error console.
#include "Win32/ErrorDialog.h"

#include "Platform/Console.h"

namespace {

constexpr int kAnswerGoOn = 0;

}  // namespace

int ErrorDialog_Show(const char* text, bool)
{
    ErrorConsole->Output("%s\n", text != nullptr ? text : "");
    return kAnswerGoOn;
}
