// The audio benchmarks' shared sound file: ten seconds of 16-bit stereo at 44100 Hz as Ogg Vorbis.
#pragma once

#include <string>

// Made once by the host's encoder; empty when the host has none.
const std::string& AudioBench_VorbisPath();
