// Input recording and playback: the frame file of "-record"/"-playback" and the debug-input recorder's frame.
#include "Files/IO/InputRecording.h"

#include "Files/Base/LoadSave.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputRecorder.h"
#include "Files/Runner/CommandLine.h"
#include "Platform/Console.h"

#include <cstdint>
#include <cstdio>

namespace {

// State of the one frame file. A null file means none is open; playing decides whether the
// playback or the record function acts on it, so one file never does both.
struct FrameFile {
    FILE* file;
    bool playing;
    // Whole frames applied since the file opened.
    int framesPlayed;
    // Set by the first read that comes up short; from then on playback reads nothing and logs
    // nothing more.
    bool endLogged;
};

FrameFile g_frameFile = {};

void LogPlaybackEnd()
{
    if (!g_frameFile.endLogged) {
        g_frameFile.endLogged = true;
        DebugConsole->Output("Input playback finished after %d frames\n", g_frameFile.framesPlayed);
    }
}

}  // namespace

void InputRecording_OpenFrameFile()
{
    if (g_frameFile.file != nullptr) {
        return;
    }
    const CommandLineSettings& settings = CommandLine_Get();
    if (settings.inputFile == nullptr || (!settings.playback && !settings.record)) {
        return;
    }
    // "w+b" empties an existing file, so a recording starts from nothing.
    FILE* file = LoadSave_OpenFileUTF8(settings.inputFile, settings.playback ? "rb" : "w+b");
    if (file == nullptr) {
        ErrorConsole->Output("Unable to open input file %s\n", settings.inputFile);
        return;
    }
    // Must come before the first read or write on the stream.
    setvbuf(file, nullptr, _IONBF, 0);
    g_frameFile = FrameFile{file, settings.playback, 0, false};
}

void InputRecording_CloseFrameFile()
{
    if (g_frameFile.file != nullptr) {
        fclose(g_frameFile.file);
    }
    // Clearing the pointer lets a later open succeed and makes a second close harmless.
    g_frameFile = {};
}

bool InputRecording_PlaybackFrame()
{
    if (g_frameFile.file == nullptr || !g_frameFile.playing) {
        return false;
    }
    if (g_frameFile.endLogged) {
        return true;
    }
    // A cut last frame is never applied: half a frame would set half the state.
    uint8_t frame[IO_FRAME_BYTES];
    // End of file, a cut frame and a read error all end playback here.
    if (fread(frame, 1, sizeof frame, g_frameFile.file) != sizeof frame) {
        LogPlaybackEnd();
        return true;
    }
    IO_ReadFrame(frame);
    ++g_frameFile.framesPlayed;
    return true;
}

void InputRecording_DebugFrame()
{
    const InputRecorder& recorder = InputRecorder_Get();
    // Recording is tested first: with both flags set, the frame is recorded and not played.
    if (recorder.recording) {
        InputRecorder_RecordFrame();
    } else if (recorder.playing) {
        InputRecorder_PlayFrame();
    }
}

void InputRecording_RecordFrame()
{
    if (g_frameFile.file == nullptr || g_frameFile.playing) {
        return;
    }
    uint8_t frame[IO_FRAME_BYTES];
    IO_WriteFrame(frame);
    // Frames lie back to back with no header: the fourth starts at 3 * IO_FRAME_BYTES, so changing
    // that size misaligns existing recordings.
    fwrite(frame, 1, sizeof frame, g_frameFile.file);
    fflush(g_frameFile.file);
}
