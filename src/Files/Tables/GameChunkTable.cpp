// The main pass's chunk table: it names every subsystem's loader, so it sits above them all, beside the family list.
#include "Files/Tables/GameChunkTable.h"

#include "Files/AssetModel/Path/CPath.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Background/BackgroundChunk.h"
#include "Files/Font/FontChunk.h"
#include "Files/Font/FontSDF.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/EmbeddedImage.h"
#include "Files/Graphics/TextureChunks.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Language/Language.h"
#include "Files/Layer/Effects/EffectsManager.h"
#include "Files/Object/CObject.h"
#include "Files/Object/TimeLine.h"
#include "Files/Option/Options.h"
#include "Files/Particle/ParticleAssets.h"
#include "Files/Particle/ParticleChunks.h"
#include "Files/Particle/ParticleShapes.h"
#include "Files/Path/PathChunk.h"
#include "Files/Room/Room.h"
#include "Files/Runner/ChunkLoaders.h"
#include "Files/Runner/ChunkWalker.h"
#include "Files/Runner/CodeChunks.h"
#include "Files/Runner/GameFile.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/ScriptChunk.h"
#include "Files/Script/ScriptCode.h"
#include "Files/Sequence/SequenceChunks.h"
#include "Files/Shader/CShader.h"
#include "Files/Sound/AudioAssetChunks.h"
#include "Files/Sprite/SpriteChunk.h"
#include "Files/Tags/TagManager.h"
#include "Platform/Console.h"
#include "UILayers/UILayerChunkReader.h"

namespace {

bool ReportNineSlice(const uint8_t*, uint32_t, const uint8_t*)
{
    ErrorConsole->Output("Nine-slice resource type not handled yet\n");
    return true;
}

// In the order a data file lists its chunks; the header arrives under any of its three tags as GEN8.
constexpr ChunkRow kChunks[] = {
    {Chunk_Tag("GEN8"), GEN8_Load},
    {Chunk_Tag("OPTN"), Option_Load},
    {Chunk_Tag("LANG"), Language_Load},
    {Chunk_Tag("EXTN"), nullptr},
    {Chunk_Tag("SOND"), SOND_Load},
    {Chunk_Tag("AGRP"), AGRP_Load},
    {Chunk_Tag("SPRT"), Sprite_Load},
    {Chunk_Tag("BGND"), Background_Load},
    {Chunk_Tag("PATH"), Path_Load},
    {Chunk_Tag("SCPT"), Script_Load},
    {Chunk_Tag("GLOB"), GLOB_Load},
    {Chunk_Tag("SHDR"), SHDR_Load},
    {Chunk_Tag("FONT"), Font_LoadChunk},
    {Chunk_Tag("TMLN"), TimeLine_Load},
    {Chunk_Tag("OBJT"), Object_Load},
    {Chunk_Tag("FEDS"), FEDS_Load},
    {Chunk_Tag("ACRV"), AnimCurve_Load},
    {Chunk_Tag("SEQN"), Sequence_Load},
    {Chunk_Tag("TAGS"), TAGS_Load},
    {Chunk_Tag("ROOM"), Room_Load},
    {Chunk_Tag("DAFL"), nullptr},
    {Chunk_Tag("EMBI"), EmbeddedImage_Load},
    {Chunk_Tag("TPAG"), TPAG_Load},
    {Chunk_Tag("TGIN"), TGIN_Load},
    {Chunk_Tag("CODE"), CODE_Load},
    {Chunk_Tag("VARI"), nullptr},
    {Chunk_Tag("FUNC"), FUNC_Load},
    {Chunk_Tag("STRG"), nullptr},
    {Chunk_Tag("TXTR"), TXTR_Load},
    {Chunk_Tag("AUDO"), AUDO_LoadChunk},
    {Chunk_Tag("UILR"), UILR_Load},
    {Chunk_Tag("PSEM"), ParticleEmitterAssets_Load},
    {Chunk_Tag("PSYS"), ParticleSystemAssets_Load},
    {Chunk_Tag("PSPS"), nullptr},
    {Chunk_Tag("FEAT"), GameFile_LoadFeatures},
    {Chunk_Tag("TDEN"), GameFile_LoadGameEndCodes},
    {Chunk_Tag("NINE"), ReportNineSlice},
    {Chunk_Tag("HELP"), nullptr},
    {Chunk_Tag("STAT"), nullptr},
    {Chunk_Tag("RASP"), nullptr},
};

// Every manager a game fills starts empty, subsystems first.
constexpr ChunkStep kResets[] = {
    Sprite_BeginLoad, Camera_ResetManager, Path_Init, EmbeddedImage_Reset, Script_Init, TimeLine_Init,
    Object_Init, Room_Init, Option_Init, TexturePages_Reset, TagManager_Reset, Font_Init, Background_FreeAll,
    ParticleShapes_ForgetOverrides, ParticleAssets_Clear, UILayer_ForgetChunk, AudioAssets_Free,
};

// The texture pages' records, the chunk fonts' glyphs, the tile sets, the particle shapes' override
// frames, the shaders' names, the UI layers' kept chunk and the sounds' data point into the image; the
// paths are freed with the game.
constexpr ChunkStep kUnloads[] = {Font_Free, TexturePages_Reset, Background_FreeAll, Path_Free,
                                  ParticleShapes_ForgetOverrides, Shader_FreeAll, UILayer_ForgetChunk,
                                  AudioAssets_Free};

// After the chunks: the embedded image that stands in for textures that cannot be drawn, the embedded
// images that replace particle shapes, the sprites' frame entries and the fonts' page entries (both
// checked against TPAG, which comes after SPRT and FONT), and the distance-field shaders among the
// game's shaders.
bool AfterChunks()
{
    GR_Texture_FindFallback();
    ParticleShapes_FindOverrides();
    Sprite_CheckFrameEntries();
    Font_InitSDFShaders();
    return Font_CheckChunkPages();
}

constexpr GameChunkTable kTable{kChunks, kResets, AfterChunks, kUnloads};

}  // namespace

const GameChunkTable& GameChunkTable_Get()
{
    return kTable;
}
