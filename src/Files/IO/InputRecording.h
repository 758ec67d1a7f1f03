// Input recording and playback: the frame file of "-record"/"-playback" and the debug-input recorder.
#pragma once

// Opens the command line's frame file ("-playback" wins over "-record"), only when none is open:
// a second start-up pass keeps the running recording.
void InputRecording_OpenFrameFile();
// Closes the frame file, if one is open.
void InputRecording_CloseFrameFile();
// Reads one recorded frame into the game side; false when no playback file is open (the live input is used).
// At the end of the file nothing more is read, the live input stays off, and one debug-console line
// tells the frames played.
bool InputRecording_PlaybackFrame();
// The debug-input recorder's frame: records one, or plays one back.
void InputRecording_DebugFrame();
// Writes this frame's game side to the recording file, when one is open.
void InputRecording_RecordFrame();
