// Input recording and playback: the frame file of "-record"/"-playback" and the debug-input recorder.
#pragma once

// Reads one recorded frame into the game side; false when no playback file is open (the live input is used).
bool InputRecording_PlaybackFrame();
// The debug-input recorder's frame: records one, or plays one back.
void InputRecording_DebugFrame();
// Writes this frame's game side to the recording file, when one is open.
void InputRecording_RecordFrame();
