// The mutation runner's table: one row per reader of outside input, and the readers still to come.
#include "MutationReaders.h"

namespace {

using S = MutationShape;

}  // namespace

// Each row ties a reader's corpus to its feed, and the two must agree with the shape. The feeds of
// json, json-builtins and ds-text ignore the size and read up to the NUL, so those rows must stay
// S::Text: as S::Bytes they would have no promised end to stop at. The savegame feed passes the
// size on, so S::Bytes is enough for it.
const std::vector<MutationRow>& Mutation_Rows()
{
    // Fields are set by position, so corpus, feed, begin and end must keep the order of
    // MutationRow; begin and end have the same type, and swapping them would still compile.
    // Several rows name the same begin, as json-builtins and ds-text both reach
    // MutationBegin_Script through their own, so a begin must bear being run again later in the
    // table. Where end is null, the row undoes nothing after its last input: after json the VM
    // stays initialised and the collector's threaded flag stays false for the rows that follow.
    static const std::vector<MutationRow> rows = {
        {"datafile", S::FormChunks, &MutationCorpus_DataFile, &MutationFeed_DataFile, &MutationBegin_DataFile,
         &MutationEnd_DataFile},
        {"bytecode", S::Bytes, &MutationCorpus_ByteCode, &MutationFeed_ByteCode, &MutationBegin_ByteCode,
         &MutationEnd_ByteCode},
        {"particles", S::FormChunks, &MutationCorpus_Particles, &MutationFeed_Particles, &MutationBegin_Particles,
         &MutationEnd_Particles},
        {"physics", S::FormChunks, &MutationCorpus_Physics, &MutationFeed_Physics, &MutationBegin_Physics,
         &MutationEnd_Physics},
        {"extensions", S::FormChunks, &MutationCorpus_Extensions, &MutationFeed_Extensions, &MutationBegin_Extensions,
         &MutationEnd_Extensions},
        {"png", S::PngChunks, &MutationCorpus_Png, &MutationFeed_Png, nullptr, nullptr},
        {"jpeg", S::Bytes, &MutationCorpus_Jpeg, &MutationFeed_Jpeg, nullptr, nullptr},
        {"gif", S::Bytes, &MutationCorpus_Gif, &MutationFeed_Gif, nullptr, nullptr},
        {"qoi", S::Bytes, &MutationCorpus_Qoi, &MutationFeed_Qoi, nullptr, nullptr},
        {"dds", S::Bytes, &MutationCorpus_Dds, &MutationFeed_Dds, nullptr, nullptr},
        {"wav", S::RiffChunks, &MutationCorpus_Wav, &MutationFeed_Wav, &MutationBegin_Wav, &MutationEnd_Wav},
        {"ogg", S::OggPages, &MutationCorpus_Ogg, &MutationFeed_Ogg, &MutationBegin_Audio, nullptr},
        {"ini", S::Text, &MutationCorpus_Ini, &MutationFeed_Ini, nullptr, nullptr},
        {"json", S::Text, &MutationCorpus_Json, &MutationFeed_Json, &MutationBegin_Script, nullptr},
        {"json-builtins", S::Text, &MutationCorpus_JsonBuiltins, &MutationFeed_JsonBuiltins, &MutationBegin_JsonBuiltins,
         &MutationEnd_JsonBuiltins},
        {"gamepad-mapping", S::Text, &MutationCorpus_GamepadMapping, &MutationFeed_GamepadMapping, nullptr, nullptr},
        {"ds-text", S::Text, &MutationCorpus_DsText, &MutationFeed_DsText, &MutationBegin_DsText, &MutationEnd_DsText},
        {"svg", S::Bytes, &MutationCorpus_Svg, &MutationFeed_Svg, &MutationBegin_Sprites, nullptr},
        {"swf", S::Bytes, &MutationCorpus_Swf, &MutationFeed_Swf, &MutationBegin_Sprites, nullptr},
        {"skeleton-json", S::Text, &MutationCorpus_SkeletonJson, &MutationFeed_SkeletonJson, &MutationBegin_SkeletonJson,
         &MutationEnd_SkeletonJson},
        {"skeleton-atlas", S::Text, &MutationCorpus_SkeletonAtlas, &MutationFeed_SkeletonAtlas,
         &MutationBegin_SkeletonJson, &MutationEnd_SkeletonJson},
        {"zip", S::Bytes, &MutationCorpus_Zip, &MutationFeed_Zip, &MutationBegin_Files, nullptr},
        {"buffer", S::Bytes, &MutationCorpus_Buffer, &MutationFeed_Buffer, &MutationBegin_Files, nullptr},
        {"input-recording", S::Bytes, &MutationCorpus_InputRecording, &MutationFeed_InputRecording,
         &MutationBegin_Input, &MutationEnd_Input},
        {"savegame", S::Bytes, &MutationCorpus_GameSave, &MutationFeed_GameSave, &MutationBegin_Files, nullptr},
        {"input-frames", S::Bytes, &MutationCorpus_InputFrames, &MutationFeed_InputFrames, &MutationBegin_Input,
         &MutationEnd_Input},
        {"net-stream", S::Bytes, &MutationCorpus_NetStream, &MutationFeed_NetStream, &MutationBegin_Network,
         &MutationEnd_Network},
        {"net-datagram", S::Bytes, &MutationCorpus_Datagrams, &MutationFeed_Datagrams, &MutationBegin_Datagrams,
         &MutationEnd_Datagrams},
        {"net-reliable", S::Bytes, &MutationCorpus_Reliable, &MutationFeed_Reliable, &MutationBegin_Datagrams,
         &MutationEnd_Datagrams},
        {"websocket-upgrade", S::Bytes, &MutationCorpus_WebSocketUpgrade, &MutationFeed_WebSocketUpgrade,
         &MutationBegin_Network, &MutationEnd_Network},
        {"websocket-frames", S::Bytes, &MutationCorpus_WebSocketFrames, &MutationFeed_WebSocketFrames,
         &MutationBegin_Network, &MutationEnd_Network},
        {"debugger-packets", S::Bytes, &MutationCorpus_DebuggerPackets, &MutationFeed_DebuggerPackets,
         &MutationBegin_Network, &MutationEnd_Network},
        {"rollback-state", S::Bytes, &MutationCorpus_Rollback, &MutationFeed_Rollback, &MutationBegin_Rollback,
         &MutationEnd_Rollback},
        {"rollback-game-state", S::Bytes, &MutationCorpus_RollbackGame, &MutationFeed_RollbackGame,
         &MutationBegin_RollbackGame, &MutationEnd_RollbackGame},
        {"rollback-events", S::Bytes, &MutationCorpus_RollbackEvents, &MutationFeed_RollbackEvents,
         &MutationBegin_RollbackGame, &MutationEnd_RollbackGame},
        {"font", S::Text, &MutationCorpus_Font, &MutationFeed_Font, &MutationBegin_Font, &MutationEnd_Font},
        {"font-files", S::Bytes, &MutationCorpus_FontFiles, &MutationFeed_FontFiles, &MutationBegin_Font,
         &MutationEnd_Font},
        {"builtins", S::Bytes, &MutationCorpus_Builtins, &MutationFeed_Builtins, &MutationBegin_Builtins,
         &MutationEnd_Builtins},
    };
    // The vector is built on the first call and is const from then on, so references and pointers
    // to its rows stay valid between calls, and every caller sees the same order.
    return rows;
}

// An entry here holds two texts and no functions, so it can be listed but not run. Once its reader
// exists, the entry leaves this list and a full row with a corpus and a feed goes into
// Mutation_Rows.
const std::vector<MutationWaitingRow>& Mutation_WaitingRows()
{
    // The second text says what must exist before the row can be written; it is for people to
    // read, and no code here tests it.
    static const std::vector<MutationWaitingRow> waiting = {
        {"skeleton binary data", "a binary skeleton reader (skeletons load from JSON only)"},
    };
    // Built once and shared like the table above, so the reference outlives the call.
    return waiting;
}
