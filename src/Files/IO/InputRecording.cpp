// Input recording and playback: no file is opened until the recorder is built, so live input is always used.
#include "Files/IO/InputRecording.h"

bool InputRecording_PlaybackFrame()
{
    return false;
}

void InputRecording_DebugFrame() {}

void InputRecording_RecordFrame() {}
