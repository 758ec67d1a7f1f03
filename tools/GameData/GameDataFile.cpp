// The built-in game's data file, written with the data-file writer at build time.
#include "GameDataFile.h"

#include "GameArt.h"
#include "GamePng.h"
#include "GameSound.h"
#include "DistanceFieldShaders.h"
#include "Harness/DataFileWriter.h"
#include "game/KVCGameRows.h"

#include <cstring>
#include <string>

namespace {

// Script slot n runs code row n; slot 5 (an event's row) stays empty.
constexpr const char* SCRIPT_SLOTS[] = {
    "scr_Enums", "scr_RC4", "rc4", "string_to_bytes", "bytes_to_string", "",
    "anon@682@tdl_Object_obj_GameManager_Create_0",
};
enum CodeRow : int32_t {
    ROW_SCR_ENUMS = 0,
    ROW_SCR_RC4 = 1,
    ROW_MANAGER_CREATE = 5,
    ROW_MANAGER_STEP = 7,
    ROW_MANAGER_DRAW_GUI = 8,
    ROW_PLAYER_CREATE = 9,
    ROW_PLAYER_STEP = 10,
};
// Event types an object record lists (create 0, step 3, draw 8 among them) and Draw GUI's subtype.
constexpr size_t EVENT_TYPE_LISTS = 15;
constexpr size_t EVENT_CREATE = 0;
constexpr size_t EVENT_STEP = 3;
constexpr size_t EVENT_DRAW = 8;
constexpr int32_t DRAW_GUI_SUBTYPE = 64;
constexpr int32_t OBJECT_SCENERY_PARENT = 3;
// Header: the game's steps a second; flags 0 keeps texture interpolation (bit 0x8) off.
constexpr float GAME_SPEED = 60.0f;
constexpr uint32_t HEADER_FLAGS = 0;
// Layer kinds, depths (the instances above the three backgrounds) and the background block's colour.
constexpr int32_t LAYER_BACKGROUND = 1;
constexpr int32_t LAYER_INSTANCES = 2;
constexpr int32_t INSTANCE_DEPTH = 0;
constexpr int32_t FIRST_BACKGROUND_DEPTH = 300;
constexpr int32_t BACKGROUND_DEPTH_STEP = 100;
constexpr uint32_t OPAQUE_WHITE = 0xFFFFFFFFu;
// Sound kind 101: uncompressed, loaded whole from the file's audio data.
constexpr int32_t SOUND_UNCOMPRESSED = 101;

std::vector<DataFileCode> CodeEntries()
{
    std::vector<DataFileCode> entries;
    for (const char* name : KVC_GAME_ROW_NAMES) {
        DataFileCode code;
        code.name = name;  // no byte code: the compiled rows run instead
        entries.push_back(code);
    }
    return entries;
}

std::vector<DataFileScript> Scripts()
{
    std::vector<DataFileScript> scripts;
    for (const char* name : SCRIPT_SLOTS) {
        DataFileScript script;
        script.name = name;
        script.codeIndex = static_cast<uint32_t>(scripts.size());
        script.present = *name != 0;
        scripts.push_back(script);
    }
    return scripts;
}

DataFileObject Object(const char* name, int32_t sprite, int32_t parent)
{
    DataFileObject object;
    object.name = name;
    object.sprite = sprite;
    object.parent = parent;
    object.events.resize(EVENT_TYPE_LISTS);
    return object;
}

std::vector<DataFileObject> Objects()
{
    std::vector<DataFileObject> objects = {
        Object("obj_Tree", GAME_SPRITE_TREE, OBJECT_SCENERY_PARENT),
        Object("obj_GameManager", -1, -1),
        Object("obj_Player", GAME_SPRITE_WALK_DOWN, -1),
        Object("obj_Scenery", -1, -1),
        Object("obj_Rock", GAME_SPRITE_ROCK, OBJECT_SCENERY_PARENT),
    };
    objects[1].events[EVENT_CREATE] = {{0, ROW_MANAGER_CREATE}};
    objects[1].events[EVENT_STEP] = {{0, ROW_MANAGER_STEP}};
    objects[1].events[EVENT_DRAW] = {{DRAW_GUI_SUBTYPE, ROW_MANAGER_DRAW_GUI}};
    objects[2].events[EVENT_CREATE] = {{0, ROW_PLAYER_CREATE}};
    objects[2].events[EVENT_STEP] = {{0, ROW_PLAYER_STEP}};
    return objects;
}

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

DataFileRoom Room()
{
    DataFileRoom room;
    room.name = GAME_ROOM_NAME;
    room.width = GAME_ROOM_SIZE;
    room.height = GAME_ROOM_SIZE;
    room.speed = static_cast<int32_t>(GAME_SPEED);
    DataFileRoomInstance manager;
    manager.objectIndex = 1;
    manager.id = GAME_MANAGER_INSTANCE_ID;
    room.instances = {manager};
    room.creationOrder = {GAME_MANAGER_INSTANCE_ID};
    DataFileLayer instances;
    instances.name = GAME_INSTANCE_LAYER;
    instances.id = 1;
    instances.type = LAYER_INSTANCES;
    instances.depth = INSTANCE_DEPTH;
    instances.instanceIds = {GAME_MANAGER_INSTANCE_ID};
    room.layers.push_back(instances);
    // Trees nearest, then the forest border, the ground furthest; each tiled both ways.
    for (int k = 2; k >= 0; --k) {
        DataFileLayer layer;
        layer.name = GAME_BACKGROUND_LAYERS[k];
        layer.id = 2 + (2 - k);
        layer.type = LAYER_BACKGROUND;
        layer.depth = FIRST_BACKGROUND_DEPTH - BACKGROUND_DEPTH_STEP * (2 - k);
        layer.background = {1, 0, static_cast<uint32_t>(GAME_SPRITE_GROUND + k), 1, 1, 0, OPAQUE_WHITE,
                            FloatBits(0.0f), FloatBits(1.0f), 0};
        room.layers.push_back(layer);
    }
    return room;
}

// A full bounding-box mask for one frame (bits packed MSB first, rows padded to bytes).
std::vector<uint8_t> FullMask(int width, int height)
{
    return std::vector<uint8_t>(static_cast<size_t>((width + 7) / 8) * static_cast<size_t>(height), 0xFF);
}

DataFileFont Font(const GameFontSheet& sheet, int32_t pageEntry)
{
    DataFileFont font;
    font.name = "fnt_Message";
    font.fontName = "DejaVu Sans";
    font.size = static_cast<float>(sheet.pixelSize);
    font.first = GAME_FONT_FIRST;
    font.last = GAME_FONT_LAST;
    font.antialias = 0;  // hard-edged: every glyph texel is opaque or clear
    font.pageEntry = pageEntry;
    font.ascender = sheet.ascender;
    font.lineHeight = sheet.lineHeight;
    for (const GameFontGlyph& g : sheet.glyphs) {
        font.glyphs.push_back({g.ch, g.x, g.y, g.w, g.h, g.advance, g.left, g.top, {}});
    }
    return font;
}

DataFileTPageEntry WholePage(const GameImage& image, int16_t page)
{
    const int16_t w = static_cast<int16_t>(image.width);
    const int16_t h = static_cast<int16_t>(image.height);
    return {{0, 0, w, h, 0, 0, w, h, w, h, page}};
}

// Sprites, the font on its own page, then the page entries and pages they use.
void AddArt(DataFileWriter& writer, const GameArtSet& art, const GameFontSheet& sheet, uint8_t version)
{
    std::vector<DataFileTPageEntry> entries;
    std::vector<DataFileSprite> sprites;
    for (const GameArtSprite& s : art.sprites) {
        DataFileSprite sprite;
        sprite.name = s.name;
        sprite.width = s.width;
        sprite.height = s.height;
        sprite.bboxRight = s.width - 1;
        sprite.bboxBottom = s.height - 1;
        sprite.masks = {FullMask(s.width, s.height)};
        for (const GameArtFrame& f : s.frames) {
            const int16_t w = static_cast<int16_t>(s.width);
            const int16_t h = static_cast<int16_t>(s.height);
            DataFileTPageEntry entry;
            entry = {{static_cast<int16_t>(f.x), static_cast<int16_t>(f.y), w, h, 0, 0, w, h, w, h,
                      static_cast<int16_t>(f.page)}};
            sprite.frames.push_back("tpag:" + std::to_string(entries.size()));
            entries.push_back(entry);
        }
        sprites.push_back(sprite);
    }
    writer.AddSprites(sprites);
    const int16_t fontPage = static_cast<int16_t>(art.pages.size());
    writer.AddFonts({Font(sheet, static_cast<int32_t>(entries.size()))}, version);
    entries.push_back(WholePage(sheet.sheet, fontPage));
    writer.AddTexturePageEntries(entries);
    std::vector<GameImage> images = art.pages;
    images.push_back(sheet.sheet);
    std::vector<DataFilePage> pages;
    for (const GameImage& image : images) {
        DataFilePage page;
        page.width = static_cast<uint32_t>(image.width);
        page.height = static_cast<uint32_t>(image.height);
        page.data = GamePng_Encode(image);
        pages.push_back(page);
    }
    writer.AddTextures(pages);
}

void AddSound(DataFileWriter& writer)
{
    DataFileSound music;
    music.name = "snd_Music";
    music.kind = SOUND_UNCOMPRESSED;
    music.group = 0;
    music.dataIndex = 0;
    music.seconds = static_cast<float>(GAME_MUSIC_SECONDS);
    writer.AddSounds({music});
    writer.AddAudioGroups({{true, "audiogroup_default", ""}});
    writer.AddAudioData({GameSound_MakeMusic()});
}

}  // namespace

std::vector<uint8_t> GameData_Build(const GameArtSet& art, const GameFontSheet& font)
{
    DataFileWriter writer;
    DataFileHeader header;
    header.gameName = "TandrelGame";
    header.displayName = "Tandrel";
    header.width = static_cast<uint32_t>(GAME_ROOM_SIZE);
    header.height = static_cast<uint32_t>(GAME_ROOM_SIZE);
    header.flags = HEADER_FLAGS;
    header.functionMask = ~0ull;  // every feature the runner knows
    // Instances made at run time take ids above the room's own.
    header.lastInstanceId = GAME_MANAGER_INSTANCE_ID;
    header.roomOrder = {0};
    header.gameSpeed = GAME_SPEED;
    writer.AddHeader(header);
    writer.SetCode(CodeEntries(), true);
    // The chunks in a data file's order: assets before the code they bind to.
    AddSound(writer);
    AddArt(writer, art, font, header.version);
    writer.AddScripts(Scripts());
    writer.AddGlobalScripts({ROW_SCR_ENUMS, ROW_SCR_RC4});
    writer.AddObjects(Objects(), header.version);
    writer.AddRooms({Room()});
    writer.AddShaders(DistanceField_Shaders());
    writer.AddCode();
    writer.AddVariables(0, 0, 0);
    writer.AddFunctions();
    return writer.Finish();
}
