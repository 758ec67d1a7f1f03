// SequenceRecord: the readers of a sequence record of the data file (event keyframes, tracks, event functions).
#pragma once

#include <cstdint>

class CSequence;
class DataReader;

// Reads the record at the image offset into the sequence (see CSequence::LoadFromChunk).
bool SequenceRecord_Read(CSequence& sequence, DataReader& reader, uint64_t offset);
