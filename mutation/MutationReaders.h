// The readers' rows: each a corpus maker and a feed (with an optional set-up and end), defined by area.
#pragma once

#include "MutationRow.h"
#include "MutationWatch.h"

#include <string>
#include <vector>

// Images.
std::vector<MutationBytes> MutationCorpus_Png();
bool MutationFeed_Png(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_Jpeg();
bool MutationFeed_Jpeg(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_Gif();
bool MutationFeed_Gif(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_Qoi();
bool MutationFeed_Qoi(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_Dds();
bool MutationFeed_Dds(const uint8_t* data, size_t size);

// The data file.
std::vector<MutationBytes> MutationCorpus_DataFile();
void MutationBegin_DataFile();
bool MutationFeed_DataFile(const uint8_t* data, size_t size);
void MutationEnd_DataFile();

// Byte code: a code block's words run through both interpreter loops.
std::vector<MutationBytes> MutationCorpus_ByteCode();
void MutationBegin_ByteCode();
bool MutationFeed_ByteCode(const uint8_t* data, size_t size);
void MutationEnd_ByteCode();

// Data-file records something runs: the particle chunks with systems made from them, and physics
// games whose rooms start and step.
std::vector<MutationBytes> MutationCorpus_Particles();
void MutationBegin_Particles();
bool MutationFeed_Particles(const uint8_t* data, size_t size);
void MutationEnd_Particles();
std::vector<MutationBytes> MutationCorpus_Physics();
void MutationBegin_Physics();
bool MutationFeed_Physics(const uint8_t* data, size_t size);
void MutationEnd_Physics();

// The EXTN chunk: packages, their bound functions and every lookup of them.
std::vector<MutationBytes> MutationCorpus_Extensions();
void MutationBegin_Extensions();
bool MutationFeed_Extensions(const uint8_t* data, size_t size);
void MutationEnd_Extensions();

// Audio.
std::vector<MutationBytes> MutationCorpus_Wav();
void MutationBegin_Wav();
bool MutationFeed_Wav(const uint8_t* data, size_t size);
void MutationEnd_Wav();
void MutationBegin_Audio();
std::vector<MutationBytes> MutationCorpus_Ogg();
bool MutationFeed_Ogg(const uint8_t* data, size_t size);

// Texts. The script set-up serves every row that makes script values.
void MutationBegin_Script();
std::vector<MutationBytes> MutationCorpus_Ini();
bool MutationFeed_Ini(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_Json();
bool MutationFeed_Json(const uint8_t* data, size_t size);
// The json_ built-ins' readers (json_parse with and without a filter, json_decode, decoding into a map).
std::vector<MutationBytes> MutationCorpus_JsonBuiltins();
void MutationBegin_JsonBuiltins();
bool MutationFeed_JsonBuiltins(const uint8_t* data, size_t size);
void MutationEnd_JsonBuiltins();
std::vector<MutationBytes> MutationCorpus_GamepadMapping();
bool MutationFeed_GamepadMapping(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_DsText();
void MutationBegin_DsText();
bool MutationFeed_DsText(const uint8_t* data, size_t size);
void MutationEnd_DsText();

// Vector and skeleton data.
std::vector<MutationBytes> MutationCorpus_Svg();
bool MutationFeed_Svg(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_Swf();
bool MutationFeed_Swf(const uint8_t* data, size_t size);
void MutationBegin_Sprites();
std::vector<MutationBytes> MutationCorpus_SkeletonJson();
void MutationBegin_SkeletonJson();
bool MutationFeed_SkeletonJson(const uint8_t* data, size_t size);
void MutationEnd_SkeletonJson();
std::vector<MutationBytes> MutationCorpus_SkeletonAtlas();
bool MutationFeed_SkeletonAtlas(const uint8_t* data, size_t size);

// A file's bytes (none when it cannot be read).
MutationBytes Mutation_ReadWholeFile(const std::string& path);

// Whole files: a scratch bundle and save area entered once.
void MutationBegin_Files();
std::vector<MutationBytes> MutationCorpus_Zip();
bool MutationFeed_Zip(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_Buffer();
bool MutationFeed_Buffer(const uint8_t* data, size_t size);
// The recorded input's rows: the game side's input and the random generator as at start-up, before
// and after.
void MutationBegin_Input();
void MutationEnd_Input();
std::vector<MutationBytes> MutationCorpus_InputRecording();
bool MutationFeed_InputRecording(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_InputFrames();
bool MutationFeed_InputFrames(const uint8_t* data, size_t size);

// Saved games, loaded over a running game.
std::vector<MutationBytes> MutationCorpus_GameSave();
bool MutationFeed_GameSave(const uint8_t* data, size_t size);
// The running game the saved games load over (two live rooms, instances, globals), also the scene of
// the built-in calls.
void MutationGame_Start();
void MutationGame_End();

// The built-in table: every registered built-in through each road a script has, with hostile values.
std::vector<MutationBytes> MutationCorpus_Builtins();
void MutationBegin_Builtins();
bool MutationFeed_Builtins(const uint8_t* data, size_t size);
void MutationEnd_Builtins();

// Font files added at run time (on the built-ins' device).
std::vector<MutationBytes> MutationCorpus_Font();
void MutationBegin_Font();
bool MutationFeed_Font(const uint8_t* data, size_t size);
void MutationEnd_Font();
// TrueType and OpenType files of the system's font packages, added the same way (MutationBegin_Font and
// MutationEnd_Font serve them too); the folder they are read from (Windows form) is set before the row.
void MutationFonts_SetFolder(const std::string& folder);
std::vector<MutationBytes> MutationCorpus_FontFiles();
bool MutationFeed_FontFiles(const uint8_t* data, size_t size);

// Sockets: the stream unpacker with a server's handshake, the WebSocket upgrade and frames, the
// debugger link's packets (one scene of servers and loopback connections), and datagrams with the
// reliable layer (a scene with the datagram sockets in the socket table).
void MutationBegin_Network();
void MutationEnd_Network();
std::vector<MutationBytes> MutationCorpus_NetStream();
bool MutationFeed_NetStream(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_WebSocketUpgrade();
bool MutationFeed_WebSocketUpgrade(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_WebSocketFrames();
bool MutationFeed_WebSocketFrames(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_DebuggerPackets();
bool MutationFeed_DebuggerPackets(const uint8_t* data, size_t size);
void MutationBegin_Datagrams();
void MutationEnd_Datagrams();
std::vector<MutationBytes> MutationCorpus_Datagrams();
bool MutationFeed_Datagrams(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_Reliable();
bool MutationFeed_Reliable(const uint8_t* data, size_t size);

// Rollback states: a managed room's saved instance section read detached and loaded back.
std::vector<MutationBytes> MutationCorpus_Rollback();
void MutationBegin_Rollback();
bool MutationFeed_Rollback(const uint8_t* data, size_t size);
void MutationEnd_Rollback();
// Whole rollback states through the game's session listener (decompressed, logged, compared, loaded),
// and the session events a back end hands it (with the players' preference blobs).
void MutationBegin_RollbackGame();
void MutationEnd_RollbackGame();
std::vector<MutationBytes> MutationCorpus_RollbackGame();
bool MutationFeed_RollbackGame(const uint8_t* data, size_t size);
std::vector<MutationBytes> MutationCorpus_RollbackEvents();
bool MutationFeed_RollbackEvents(const uint8_t* data, size_t size);
