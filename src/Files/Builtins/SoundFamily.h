// The sound family of built-ins: playback, emitters, listeners, buses, streams and recording.
#pragma once

// Registers the sound family ("audio_listener_position", ...).
void Function_Sound_Init();
