// The data file's row: writer-made games of code, rooms and every asset chunk, loaded as the runner loads its file.
#include "MutationReaders.h"

#include "Graphics_API/ImageFixtures.h"
#include "Harness/Assembler.h"
#include "Harness/DataFileWriter.h"
#include "Harness/DataFileWriterSequence.h"
#include "Harness/DemoGame.h"

#include "Files/Code/CCode.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Run/RunTestReset.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/GameFile.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Tables/BuiltinFamilies.h"

#include <bit>
#include <cstring>

namespace {

DataFileField W(uint32_t word)
{
    return DataFile_Word(static_cast<int32_t>(word));
}

DataFileHeader Header(uint8_t version)
{
    DataFileHeader header;
    header.version = version;
    header.gameName = "Mutated";
    header.configName = "Release";
    header.displayName = "Shown";
    header.roomOrder = {0};
    return header;
}

// Code, variables, scripts, objects with events, a timeline, a room with instances, options and languages.
MutationBytes CodeGame()
{
    DataFileWriter writer;
    writer.AddHeader(Header(15));
    writer.AddOptions(0, 0, {{"k", "v"}});
    writer.AddLanguages({"a"}, {{"L", "R", {"t"}}});
    writer.AddFeatures({"f"});
    writer.AddGameEndCodes({0});
    writer.AddTexturePageEntries({DataFileTPageEntry{}});
    writer.AddTextures({DataFilePage{}});
    writer.SetCode({Asm_DataFileCode("set", "push.d 6\npop.v.d global @score\npush.v global @score\nret.v"),
                    Asm_DataFileCode("f", "call.i @debug_get_callstack 1\nret.v")},
                   true);
    writer.AddCode();
    writer.AddVariables(1, 2, 0);
    writer.AddFunctions();
    writer.AddGlobalScripts({0});
    writer.AddScripts({DataFileScript{"scr", 0, false, true}});
    DataFileObject object;
    object.name = "o";
    object.points = {{1.0f, 2.0f}};
    object.events = {{DataFileEvent{0, 0}}};
    writer.AddObjects({object}, 15);
    writer.AddTimeLines({DataFileTimeLine{true, "tl", {DataFileMoment{3, 0}}}});
    DataFileRoom room;
    room.name = "rm";
    room.instances = {DataFileRoomInstance{}};
    room.creationOrder = {100001};
    DataFileLayer instances = DataFile_Layer("Instances", 1, 2, 0);
    instances.instanceIds = {100001};
    room.layers = {instances, DataFile_Layer("Back", 2, 1, 100)};
    writer.AddRooms({room});
    writer.AddTags({"t"}, {DataFileTagAsset{0, {"t"}}});
    return writer.Finish();
}

// A page of real pixels with entries, sprites (one with a nine-slice), a tile set, a font with glyphs
// and kerning, paths, curves, a sequence, sounds in groups with their data, a UI layer and an extension.
MutationBytes AssetGame()
{
    DataFileWriter writer;
    writer.AddHeader(Header(15));
    DataFileTPageEntry whole;
    whole.values[2] = whole.values[3] = 16;
    whole.values[6] = whole.values[7] = whole.values[8] = whole.values[9] = 16;
    DataFileTPageEntry corner;
    corner.values[0] = corner.values[1] = 8;
    corner.values[2] = corner.values[3] = corner.values[6] = corner.values[7] = 8;
    corner.values[8] = corner.values[9] = 8;
    writer.AddTexturePageEntries({whole, corner});
    DataFilePage page;
    page.width = page.height = 16;
    page.data = Fixture_EncodeRgbaPng(16, 16, Fixture_Pattern(16, 16));
    writer.AddTextures({page});
    DataFileSprite sprite;
    sprite.name = "spr";
    sprite.width = sprite.height = 16;
    sprite.bboxRight = sprite.bboxBottom = 15;
    sprite.frames = {"tpag:0", "tpag:1"};
    sprite.masks = {std::vector<uint8_t>(32, 0xFF), std::vector<uint8_t>(32, 0x0F)};
    DataFileSprite sliced = sprite;
    sliced.name = "spr_sliced";
    sliced.masks.clear();
    sliced.collisionKind = 0;
    sliced.nineSliceWords = {1, 2, 2, 2, 2, 0, 0, 0, 0, 0};
    writer.AddSprites({sprite, sliced});
    DataFileTileset tiles;
    tiles.name = "ts";
    tiles.pageEntry = 0;
    tiles.tileWidth = tiles.tileHeight = 8;
    tiles.columns = 2;
    tiles.tileCount = 4;
    tiles.frameCount = 1;
    tiles.frameLength = 1;
    tiles.frames = {0, 1, 2, 3};
    writer.AddTilesets({tiles});
    DataFileFont font;
    font.name = "fnt";
    font.fontName = "Sans";
    font.pageEntry = 0;
    font.glyphs = {DataFileGlyph{'A', 0, 0, 8, 8, 9, 0, 0, {{'V', -1}}}, DataFileGlyph{'V', 8, 0, 8, 8, 9, 0, 0, {}}};
    writer.AddFonts({font}, 15);
    DataFilePath path;
    path.name = "pth";
    path.points = {{0, 0, 100}, {10, 0, 100}, {10, 10, 50}};
    writer.AddPaths({path});
    DataFileCurve curve;
    curve.name = "crv";
    DataFileCurveChannel channel;
    channel.name = "x";
    channel.points = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    curve.channels = {channel};
    writer.AddAnimCurves({curve});
    DataFileSequence sequence;
    sequence.name = "seq";
    writer.AddSequences({DataFile_SequenceRecord(sequence)});
    DataFileSound sound;
    sound.name = "snd";
    sound.dataIndex = 0;
    DataFileSound other = sound;
    other.name = "snd_group";
    other.group = 1;
    writer.AddSounds({sound, other});
    writer.AddAudioGroups({DataFileAudioGroup{true, "audiogroup_default", ""}, DataFileAudioGroup{true, "sfx", "audiogroup1.dat"}});
    std::vector<int16_t> tone(64);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(i * 500);
    writer.AddAudioData({DataFile_WaveFile(tone, 1, 48000)});
    DataFileUINode layer;
    layer.type = 0;
    layer.block = {DataFile_Text("ui"), W(0), W(1), W(1)};
    layer.block.resize(3 + 16, W(0));
    layer.block[3] = W(1);
    DataFileUINode text;
    text.type = 6;
    text.fields = {W(0), W(static_cast<uint32_t>(-5)), W(3), W(static_cast<uint32_t>(-1)), DataFile_Real(1.0f),
                   DataFile_Real(1.0f), DataFile_Real(0.0f), W(0), DataFile_Real(0.0f), DataFile_Real(0.0f),
                   DataFile_Text("hello")};
    text.fields.resize(text.fields.size() + 9, W(0));
    for (uint32_t word : {1u, 0u, 0u, 0u, 0u, 0u, 0u}) text.fields.push_back(W(word));
    layer.children = {text};
    writer.AddUILayers({layer});
    DataFileExtensionPackage package;
    package.name = "ext";
    package.version = "1.0.0";
    DataFileExtensionFile file;
    file.name = "ext.dll";
    file.kind = 1;
    DataFileExtensionFunction function;
    function.name = "ext_call";
    function.externalName = "ext_call";
    function.id = 1;
    function.argumentTypes = {2, 1};
    file.functions = {function};
    package.files = {file};
    package.options = {DataFileExtensionOption{"opt", "dmFsdWU=", 2}};
    writer.AddExtensions({package});
    return writer.Finish();
}

// The game unloaded, and the textures and sprites its load made (the unload leaves them to the next
// load's resets).
void Reset()
{
    Run_ResetForTests();
    GR_Texture_FreeAll();
    Sprite_Init();
}

}  // namespace

std::vector<MutationBytes> MutationCorpus_DataFile()
{
    return {CodeGame(), AssetGame(), DemoGame_Build(DemoGameOptions())};
}

void MutationBegin_DataFile()
{
    GC_GetState().threaded = false;
    VM_Init();
    CommandLine_Reset();
    Reset();
    // As the start-up of a run: the built-ins are there before a game loads.
    Function_FreeAll();
    InitTDLFunctions();
}

bool MutationFeed_DataFile(const uint8_t* data, size_t size)
{
    // The loader rewrites its image in place (texture entries, code), as it does its own copy.
    uint8_t* image = const_cast<uint8_t*>(data);
    const bool loaded = GameFile_PreLoad(image, size) && GameFile_LoadChunks(image, size);
    Reset();
    // Every code block goes with its game, a half-loaded one too: a block left on the chain is named
    // into the image its caller frees next.
    if (Code_GetChainHead() != nullptr) {
        MutationWatch_Report("broken check (a code block outlives its game)");
    }
    return loaded;
}

void MutationEnd_DataFile()
{
    Reset();
    Function_FreeAll();
}
