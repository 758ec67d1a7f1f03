// DataFileWriter: builds game data images (data.win and the ".kvdebug" side file) for tests and generators.
//
// Plain C++ without engine or Windows headers, so that a build-time generator can use it as well as the
// test programs. Nothing it writes is checked in: fixtures are made when a test runs.
//
// Model: chunks are added in file order; each payload is written with typed fields, text references
// (interned into the STRG chunk), references to labels (image offsets resolved when the image is
// finished) and occurrence chains (the uses of a variable or function name in byte code, linked word to
// word as the loader walks them). Finish() lays the chunks out and patches every reference.
#pragma once

#include "Files/Graphics_API/ShaderBlob.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A use of a variable or function name in assembled byte code: the index of the instruction word whose
// operand (the next word) receives the id.
struct DataFileRef {
    size_t wordIndex;
    std::string name;
    bool function;
};

// One code entry: its byte code and the named uses inside it.
struct DataFileCode {
    std::string name;
    std::vector<uint32_t> words;
    uint16_t locals = 0;
    uint16_t argumentWord = 0;
    std::vector<DataFileRef> refs;
    // New format only: an entry that shares the byte code of an earlier entry (its index), starting at
    // sharedOffset bytes into it. Its own words are not written.
    int32_t sharedWith = -1;
    uint32_t sharedOffset = 0;
};

// The game header; fields a version does not have are not written.
struct DataFileHeader {
    char tag[5] = "GEN8";  // also "GEN7" or "GENL"
    uint8_t version = 15;
    uint8_t debuggerDisabled = 0;
    std::string configName;  // empty: reference 0
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    uint32_t guid[4] = {0, 0, 0, 0};
    std::string gameName = "TestGame";
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t flags = 0;
    std::string displayName;  // version 10 and above
    uint64_t functionMask = ~0ull;  // version 12 and above
    std::vector<uint32_t> roomOrder;
    float gameSpeed = 60.0f;  // version 14 and above
};

// A texture page of TXTR; data empty gives offset 0 (loaded later).
struct DataFilePage {
    uint32_t flags = 0;
    uint32_t mipLevels = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t groupIndex = 0;
    std::vector<uint8_t> data;
};

// A TPAG entry: 11 signed 16-bit values, the last the page index.
struct DataFileTPageEntry {
    int16_t values[11] = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0};
};

// A word of a record, or (text not empty) the reference to an interned text.
struct DataFileField {
    uint32_t word = 0;
    std::string text;
};
// Field makers: a 32-bit word, the bits of a float, a text reference.
DataFileField DataFile_Word(int32_t value);
DataFileField DataFile_Real(float value);
DataFileField DataFile_Text(const std::string& text);

// A tile set of BGND: version 1 writes the head only, 2 and on the tile geometry and the animation
// table (frames as given, whatever the counts say).
struct DataFileTileset {
    std::string name;  // empty: offset 0
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    int32_t pageEntry = -1;  // the TPAG entry "tpag:k"; -1 none
    int32_t version = 2;
    int32_t tileWidth = 0, tileHeight = 0, separatorX = 0, separatorY = 0, borderX = 0, borderY = 0;
    int32_t columns = 0, frameCount = 1, tileCount = 0, reserved = -1;
    int64_t frameLength = 0;
    std::vector<uint32_t> frames;
};

// The payload words of a kind-2 (skeleton) sprite of format 2 without texture-page entries: the texts
// scrambled as the runner restores them, then one record (width, height, 0) per page size.
std::vector<uint32_t> DataFile_SkeletonPayload(const std::string& json, const std::string& atlas,
                                               const std::vector<std::array<uint32_t, 2>>& pages);

// A sprite of SPRT. headerVersion 1-3 writes the extended header (frame word -1) of that version;
// 0 writes the plain form (frame word = frame count, or 0 and the count after it with zeroFrameWord).
// Kind 0 writes the frames (TPAG labels, "" for 0) and masks; other kinds write payloadWords as
// they are. A sequence or nine-slice block is written when its words are given (version 2 / 3); the
// sequence block from sequenceFields when given, else from sequenceWords.
struct DataFileSprite {
    bool present = true;
    std::string name;  // empty: name offset 0
    int32_t width = 1;
    int32_t height = 1;
    int32_t bboxLeft = 0;
    int32_t bboxRight = 0;
    int32_t bboxBottom = 0;
    int32_t bboxTop = 0;
    uint32_t transparent = 1;
    uint32_t smooth = 0;
    uint32_t preload = 1;
    uint32_t bboxMode = 0;
    uint32_t collisionKind = 1;
    int32_t xorigin = 0;
    int32_t yorigin = 0;
    uint32_t headerVersion = 3;
    bool zeroFrameWord = false;
    uint32_t kind = 0;
    float speed = 15.0f;
    uint32_t speedType = 0;
    std::vector<std::string> frames;
    std::vector<std::vector<uint8_t>> masks;
    std::vector<uint32_t> payloadWords;
    std::vector<uint32_t> sequenceWords;
    std::vector<DataFileField> sequenceFields;
    std::vector<int32_t> nineSliceWords;
};

// A language of LANG.
struct DataFileLanguage {
    std::string name;
    std::string region;
    std::vector<std::string> texts;
};

// A script slot of SCPT (present false: offset 0, an empty slot).
struct DataFileScript {
    std::string name;
    uint32_t codeIndex = 0;
    bool constructor = false;
    bool present = true;
};

// An event of an object: its subtype and the code index its one action runs (-1: no code).
struct DataFileEvent {
    int32_t subtype = 0;
    int32_t codeIndex = -1;
};

// An object of OBJT; the physics block is written for byte-code versions 6 and above, its last
// three fields from version 9.
struct DataFileObject {
    bool present = true;
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool usesPhysics = false;
    bool sensor = false;
    int32_t shapeKind = 0;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    std::vector<std::pair<float, float>> points;
    std::vector<std::vector<DataFileEvent>> events;  // index = event type
};

// A moment of TMLN: its step and the code index of its one action.
struct DataFileMoment {
    int32_t step = 0;
    int32_t codeIndex = -1;
};

// A path record of PATH: name, kind (1 smooth), closed flag, precision as stored, points (x, y, speed).
struct DataFilePathPoint {
    float x, y, speed;
};
struct DataFilePath {
    bool present = true;
    std::string name;
    uint32_t kind = 0;
    uint32_t closed = 1;
    uint32_t precision = 4;
    std::vector<DataFilePathPoint> points;
};

// A curve point: position, value, then the incoming and outgoing handle offsets.
struct DataFileCurvePoint {
    float x, value;
    float inDx = 0, inDy = 0, outDx = 0, outDy = 0;
};
struct DataFileCurveChannel {
    std::string name;  // empty: no name reference
    int32_t type = 0;
    int32_t iterations = 16;
    std::vector<DataFileCurvePoint> points;
};
struct DataFileCurve {
    bool present = true;
    std::string name;
    std::vector<DataFileCurveChannel> channels;
};

struct DataFileTimeLine {
    bool present = true;
    std::string name;
    std::vector<DataFileMoment> moments;
};

// An instance record of a room (48 bytes).
struct DataFileRoomInstance {
    int32_t x = 0;
    int32_t y = 0;
    int32_t objectIndex = 0;
    int32_t id = 100001;
    int32_t creationCode = -1;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float imageSpeed = 1.0f;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0.0f;
    int32_t preCreationCode = -1;
};

// An effect property of a layer record: kind 0 number, 1 colour, 2 text; an empty value is offset 0.
struct DataFileLayerProperty {
    int32_t kind = 0;
    std::string name;
    std::string value;
};

// An asset record of an assets layer: its name (empty: offset 0), then its fields as words; a text
// record's text goes in place of its word textAt.
struct DataFileLayerAsset {
    std::string name;
    std::vector<uint32_t> words;
    std::string text;
    int32_t textAt = -1;
};

// A node of the UILR chunk. Layers (type 0) and panels (type 1) write their block (a layer's info,
// a panel's 200-byte style) from block and their children after it; element nodes (3 instance, 4
// sequence, 5 sprite, 6 text, or any other type) write their fields from offset 0x0c. A node that is
// not present is written as offset 0 in its parent's list. Node k in writing order (pre-order, over
// all layers) is labelled "uilr:k", its block "uilr:k:block".
struct DataFileUINode {
    uint32_t type = 0;
    bool present = true;
    std::vector<DataFileField> block;
    std::vector<DataFileField> fields;
    std::vector<DataFileUINode> children;
};

// A layer record of a room's layer list.
struct DataFileLayer {
    std::string name;  // empty: offset 0
    int32_t id = 0;
    int32_t type = 0;  // 1 background, 2 instances, 3 assets, 4 tilemap, 6 effect
    int32_t depth = 0;
    float x = 0.0f;
    float y = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    bool visible = true;
    bool effectEnabled = true;
    std::string effectType;  // empty: offset 0
    std::vector<DataFileLayerProperty> properties;
    std::array<uint32_t, 10> background{};  // the 40-byte background block
    std::vector<int32_t> instanceIds;
    // Tiles (12 words each, no name), sprites, sequences, particle systems and texts; an empty list
    // is written as offset 0 when its flag says so.
    std::array<std::vector<DataFileLayerAsset>, 5> assets;
    int32_t tileset = -1;
    int32_t tilemapWidth = 0;
    int32_t tilemapHeight = 0;
    std::vector<uint8_t> cells;  // run-length encoded
};

// A layer record with its name, id, type and depth, the rest at their defaults.
DataFileLayer DataFile_Layer(const char* name, int32_t id, int32_t type, int32_t depth);

// A room of ROOM: record versions 1-4; layers from their records, the sequence list (version 3 on) as a
// list of entries that each hold one sequence index.
struct DataFileRoom {
    bool present = true;
    std::string name;
    std::string caption;
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 60;
    bool persistent = false;
    int32_t creationCode = -1;
    uint16_t flags = 0;
    int16_t version = 4;
    std::vector<std::array<uint32_t, 14>> views;
    std::vector<DataFileRoomInstance> instances;
    uint32_t backgroundCount = 0;  // entries written as offset 0 (the runner reports any)
    uint32_t tileCount = 0;
    std::vector<int32_t> creationOrder;
    bool physics = false;
    float gravityX = 0.0f;
    float gravityY = 10.0f;
    float pixelsToMetres = 0.1f;
    std::vector<DataFileLayer> layers;
    std::vector<int32_t> sequences;
};

// An emitter of PSEM with its particle type (one 236-byte record); a region by its centre and size,
// colours 0xAABBGGRR.
struct DataFileParticleEmitter {
    bool present = true;  // false: an empty entry (offset 0)
    std::string name;     // empty: offset 0
    bool enabled = true;
    int32_t mode = 0;
    float number = 1.0f;
    bool relative = false;
    float delayMin = 0.0f, delayMax = 0.0f;
    int32_t delayUnit = 1;
    float intervalMin = 0.0f, intervalMax = 0.0f;
    int32_t intervalUnit = 1;
    int32_t distribution = 0;
    int32_t shape = 0;
    float centreX = 0.0f, centreY = 0.0f, width = 0.0f, height = 0.0f;
    int32_t sprite = -1;
    int32_t particleShape = 0;
    float frame = 0.0f;
    bool animate = false, stretch = false, random = false;
    uint32_t colour[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    bool additive = false;
    float lifeMin = 100.0f, lifeMax = 100.0f;
    float xscale = 1.0f, yscale = 1.0f;
    float sizeXMin = 1.0f, sizeXMax = 1.0f, sizeYMin = 1.0f, sizeYMax = 1.0f;
    float sizeXIncr = 0.0f, sizeYIncr = 0.0f, sizeXWiggle = 0.0f, sizeYWiggle = 0.0f;
    float speedMin = 0.0f, speedMax = 0.0f, speedIncr = 0.0f, speedWiggle = 0.0f;
    float gravAmount = 0.0f, gravDir = 270.0f;
    float dirMin = 0.0f, dirMax = 0.0f, dirIncr = 0.0f, dirWiggle = 0.0f;
    float angMin = 0.0f, angMax = 0.0f, angIncr = 0.0f, angWiggle = 0.0f;
    bool angRelative = false;
    int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
};

// A particle-system asset of PSYS: its head, then the emitter indexes into PSEM as given (m = their count).
struct DataFileParticleSystem {
    bool present = true;  // false: an empty entry (offset 0)
    std::string name;     // empty: offset 0
    int32_t xorigin = 0, yorigin = 0;
    int32_t drawOrder = 0;
    bool globalSpace = false;
    std::vector<int32_t> emitters;
};

// An asset's tags in TAGS: the asset key ((index & 0xFFFFFF) | type << 24) and its tag texts.
struct DataFileTagAsset {
    uint32_t key = 0;
    std::vector<std::string> tags;
};

// A shader program's blob in the renderer's layout is the renderer's own parsed form.
using DataFileShaderBlob = ShaderBlobInfo;
// The blob's bytes: header, tables, names and byte code.
std::vector<uint8_t> DataFile_ShaderBlobBytes(const DataFileShaderBlob& blob);

// One SHDR entry: its name, type and the Direct3D 11 pair of blob bytes (empty: an absent reference).
struct DataFileShader {
    std::string name;
    int32_t type = 1;
    std::vector<uint8_t> vertex;
    std::vector<uint8_t> pixel;
    std::vector<std::string> attributes;
};

// A sound of SOND: a 40-byte entry (the words the runner skips written as 0, pitch 1).
struct DataFileSound {
    bool present = true;  // false: an empty entry (offset 0)
    std::string name;
    int32_t kind = 101;  // 100 streamed, 101 uncompressed, 102/103 compressed, 104 placeholder
    std::string file;    // the sound's own file, for kind 100 (empty: reference 0)
    float volume = 1.0f;
    int32_t group = 0;
    int32_t dataIndex = -1;  // index within the group's AUDO table, -1 for none
    float seconds = 0.0f;
};

// An audio group of AGRP: its name and the file its sounds come from (empty: reference 0).
struct DataFileAudioGroup {
    bool present = true;
    std::string name;
    std::string file;
};

// EXTN records: a package's files with their functions, and its options (value as Base64 text).
// Empty texts are written as offset 0 (no text).
struct DataFileExtensionFunction {
    std::string name;
    std::string externalName;
    uint32_t id = 0;
    uint32_t kind = 0;
    uint32_t returnType = 2;  // 1 a string, else a real
    std::vector<uint32_t> argumentTypes;
};

struct DataFileExtensionFile {
    std::string name;
    std::string initFunction;
    std::string finalFunction;
    uint32_t kind = 0;
    std::vector<DataFileExtensionFunction> functions;
};

struct DataFileExtensionOption {
    std::string name;
    std::string base64Value;
    uint32_t kind = 2;
};

struct DataFileExtensionPackage {
    std::string origin;
    std::string name;
    std::string version;
    std::vector<DataFileExtensionFile> files;
    std::vector<DataFileExtensionOption> options;
};

// A glyph of a FONT entry: its place on the font's page region, advance, offsets and kerning pairs
// (previous character, amount).
struct DataFileGlyph {
    uint16_t ch = 0;
    int16_t x = 0, y = 0, w = 0, h = 0;
    int16_t shift = 0;
    int16_t offset = 0;
    int16_t yoffset = 0;
    std::vector<std::pair<uint16_t, int16_t>> kerning;
};

// A font of FONT, laid out for the header's byte-code version (17 and on: a float size, the
// ascender, distance-field spread and line height before the glyph list).
struct DataFileFont {
    bool present = true;
    std::string name;
    std::string fontName;
    float size = 12.0f;
    bool bold = false;
    bool italic = false;
    uint32_t first = 32;
    uint32_t last = 127;
    uint32_t charset = 0;
    uint32_t antialias = 0;  // stored plus one
    int32_t pageEntry = -1;  // the TPAG entry "tpag:k"
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    int32_t ascenderOffset = 0, ascender = 0, spread = 0, lineHeight = 0;
    std::vector<DataFileGlyph> glyphs;
};

class DataFileWriter {
public:
    // A chunk payload being written. Offsets and references resolve when the image is finished.
    class Chunk {
    public:
        Chunk(DataFileWriter* owner, std::string tag) : m_owner(owner), m_tag(std::move(tag)) {}

        Chunk& U8(uint8_t value);
        Chunk& U16(uint16_t value);
        Chunk& I16(int16_t value);
        Chunk& U32(uint32_t value);
        Chunk& I32(int32_t value);
        Chunk& U64(uint64_t value);
        Chunk& F32(float value);
        Chunk& Bytes(const void* data, size_t size);
        Chunk& Zeros(size_t count);
        Chunk& Align(size_t alignment);
        // u32 image offset of the text's first character, the text interned into STRG (every text, the
        // empty one too); Str0 writes reference 0 for an empty text.
        Chunk& Str(std::string_view text);
        Chunk& Str0(std::string_view text);
        // u32 image offset of a label (defined in any chunk); the empty label writes 0.
        Chunk& Ref(const std::string& label);
        // i32 offset of a label relative to this field's own position.
        Chunk& RelRef(const std::string& label);
        // Defines a label at the current position.
        Chunk& Label(const std::string& label);
        // Writes a raw NUL-terminated text here (not interned).
        Chunk& Text(std::string_view text);

        size_t Size() const { return m_bytes.size(); }
        const std::string& Tag() const { return m_tag; }

    private:
        friend class DataFileWriter;
        enum class FixKind { String, Label, RelLabel };
        struct Fix {
            size_t at;
            FixKind kind;
            std::string key;
        };

        DataFileWriter* m_owner;
        std::string m_tag;
        std::vector<uint8_t> m_bytes;
        std::vector<Fix> m_fixes;
        std::vector<std::pair<std::string, size_t>> m_labels;
        bool m_isStrings = false;  // the STRG chunk, written at Finish
        bool m_rawLength = false;
        uint32_t m_lengthOverride = 0;
    };

    DataFileWriter() = default;
    DataFileWriter(const DataFileWriter&) = delete;
    DataFileWriter& operator=(const DataFileWriter&) = delete;

    // A chunk with this tag (any 4 bytes) at the next place in the file.
    Chunk& Add(std::string_view tag);
    // A chunk whose stored length field is the given value whatever its payload.
    Chunk& AddWithLength(std::string_view tag, uint32_t storedLength);
    // Places the STRG chunk here; without this call it is written last (when any text was interned).
    void AddStrings();
    // Interns a text; returns its string index (the STRG list position).
    uint32_t Intern(std::string_view text);

    // The header; game speed, room order and the fields of each version as the version has them.
    void AddHeader(const DataFileHeader& header);
    // A version-15 header with the room order, then empty byte code with its VARI and FUNC chunks:
    // the start of a game whose rooms and assets are all a test needs.
    void AddCodelessGame(const std::vector<uint32_t>& roomOrder);
    // The header, then the entries as new-format byte code with their VARI (no counts) and FUNC
    // chunks: the start of a game whose events run code.
    void AddCodedGame(const DataFileHeader& header, std::vector<DataFileCode> entries);

    // Byte code: the entries, in either format, and the VARI and FUNC chunks whose chains link the
    // named uses in them. Chains follow the entries in order (reversed: from the last use back, so
    // every link points backwards). Call SetCode first.
    void SetCode(std::vector<DataFileCode> entries, bool newFormat, bool reverseChains = false);
    void AddCode();
    // VARI: every variable name used in the code in first-use order, then the extra names.
    void AddVariables(uint32_t globalCount, uint32_t instanceCount, uint32_t localCount,
                      const std::vector<std::string>& extraNames = {});
    // FUNC: every function name used in the code in first-use order, then the extra names.
    void AddFunctions(const std::vector<std::string>& extraNames = {});
    // Label of code entry k's record ("code:k") and of its first instruction ("code:k:words").
    static std::string CodeLabel(size_t index);
    static std::string CodeWordsLabel(size_t index);

    // GLOB: the code ids of the global scripts.
    void AddGlobalScripts(const std::vector<uint32_t>& codeIds);
    // FEAT: feature flag texts; TDEN: game-end code ids.
    void AddFeatures(const std::vector<std::string>& features);
    void AddGameEndCodes(const std::vector<uint32_t>& codeIds);
    // EXTN with no extension.
    void AddEmptyExtensions();
    // EXTN with the packages; the payload's first byte is labelled "extn".
    void AddExtensions(const std::vector<DataFileExtensionPackage>& packages);
    // TPAG, then TXTR; entry k is labelled "tpag:k", page k "txtr:k".
    void AddTexturePageEntries(const std::vector<DataFileTPageEntry>& entries);
    // FEDS: a record per (name, info text) with labels "feds:k"; an empty name is the offset 0, and a
    // record not present (present[k] false) is the record offset 0.
    void AddFilterEffects(const std::vector<std::pair<std::string, std::string>>& records,
                          const std::vector<bool>& present = {});
    // BGND; present[k] false writes offset 0 for entry k (its record is still written).
    void AddTilesets(const std::vector<DataFileTileset>& tilesets, const std::vector<bool>& present = {});
    void AddTextures(const std::vector<DataFilePage>& pages);
    // OPTN: option bits, window colour and named constants (the current layout: mark -1, version 2).
    void AddOptions(uint64_t bits, uint32_t windowColour, const std::vector<std::pair<std::string, std::string>>& constants,
                    uint32_t version = 2);
    // SCPT, OBJT (laid out for the header's byte-code version), TMLN, ROOM and TAGS.
    void AddScripts(const std::vector<DataFileScript>& scripts);
    void AddObjects(const std::vector<DataFileObject>& objects, uint8_t byteCodeVersion);
    void AddTimeLines(const std::vector<DataFileTimeLine>& timeLines);
    // SEQN: an unused word, the slot list (0 for an empty record), then each record's fields.
    void AddSequences(const std::vector<std::vector<DataFileField>>& records);
    // ACRV: an unused word, the slot list (0 for an empty slot), then each present curve record.
    void AddAnimCurves(const std::vector<DataFileCurve>& curves);
    // PATH: the slot list (0 for an empty slot), then each present record.
    void AddPaths(const std::vector<DataFilePath>& paths);
    void AddRooms(const std::vector<DataFileRoom>& rooms);
    void AddTags(const std::vector<std::string>& tags, const std::vector<DataFileTagAsset>& assets, uint32_t version = 1);
    // UILR: the listed nodes (layers, or other nodes that the loader skips).
    void AddUILayers(const std::vector<DataFileUINode>& layers);
    // SPRT; sprite k is labelled "sprt:k".
    void AddSprites(const std::vector<DataFileSprite>& sprites);
    // SHDR: one entry per shader.
    void AddShaders(const std::vector<DataFileShader>& shaders);
    // SOND, AGRP and AUDO. AUDO entry k (labelled "audo:k") is a u32 length and the file's bytes,
    // its offset counted from the image's first byte; an empty file is written as offset 0.
    void AddSounds(const std::vector<DataFileSound>& sounds);
    void AddAudioGroups(const std::vector<DataFileAudioGroup>& groups);
    void AddAudioData(const std::vector<std::vector<uint8_t>>& files);
    // PSEM and PSYS: an unused word, the entry list (0 for an empty entry), then each record; emitter k
    // is labelled "psem:k", system k "psys:k".
    void AddParticleEmitters(const std::vector<DataFileParticleEmitter>& emitters);
    void AddParticleSystems(const std::vector<DataFileParticleSystem>& systems);
    // FONT; font k is labelled "font:k".
    void AddFonts(const std::vector<DataFileFont>& fonts, uint8_t byteCodeVersion);
    // LANG: entry names and languages.
    void AddLanguages(const std::vector<std::string>& entryNames, const std::vector<DataFileLanguage>& languages);

    // Lays the image out, patches every reference and returns it. The outer length is file size - 8.
    std::vector<uint8_t> Finish(std::string_view outerTag = "FORM");
    // After Finish: a label's image offset (0 for an unknown label) and a text's image offset.
    uint32_t LabelOffset(const std::string& label) const;
    uint32_t StringOffset(std::string_view text) const;
    // After Finish: the image offsets of the instruction words using a name, in chain order.
    std::vector<uint32_t> Occurrences(const std::string& name, bool function) const;

private:
    struct ChainUse {
        size_t entry;
        size_t wordIndex;
    };
    struct Chain {
        std::string name;
        bool function;
        std::vector<ChainUse> uses;
    };

    Chain& FindChain(const std::string& name, bool function);
    void BuildChains();
    void WriteStrings(Chunk& chunk);
    void PatchChains(std::vector<uint8_t>& image) const;
    uint32_t ChainFirst(const Chain& chain) const;
    void WriteChainRecord(Chunk& chunk, const Chain& chain, bool withPadding);
    void WriteAction(Chunk& chunk, const std::string& label, int32_t codeIndex);
    void WriteObject(Chunk& chunk, const DataFileObject& object, const std::string& label, uint8_t version);
    void WriteRoom(Chunk& chunk, const DataFileRoom& room, const std::string& label);
    void WriteLayer(Chunk& chunk, const DataFileLayer& layer, const std::string& label);
    void WriteSprite(Chunk& chunk, const DataFileSprite& sprite, const std::string& label);
    // Words as they are; a field with a text writes that text's reference.
    static void WriteFields(Chunk& chunk, const std::vector<DataFileField>& fields);
    void WriteUINode(Chunk& chunk, const DataFileUINode& node, size_t& next);
    // Writes a list (count, then offsets of labels prefix:0..count-1).
    static void WriteList(Chunk& chunk, const std::string& prefix, size_t count);

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::vector<std::string> m_strings;
    std::map<std::string, uint32_t, std::less<>> m_stringIndex;
    std::map<std::string, uint32_t> m_labelOffsets;
    std::vector<uint32_t> m_stringOffsets;  // image offset of each text's length field

    std::vector<DataFileCode> m_code;
    bool m_newFormat = true;
    bool m_reverseChains = false;
    std::vector<Chain> m_chains;
    bool m_chainsBuilt = false;
};

// A ".kvdebug" image: per code id a source text and a line table, per instance a name.
struct DebugFileLines {
    std::vector<uint32_t> words;  // the m words of the table (pairs of code offset and line)
};

class DebugFileWriter {
public:
    // Code id k gets source text sources[k] (empty: offset 0) and line table lines[k] (empty: index -1).
    void SetCode(std::vector<std::string> sources, std::vector<DebugFileLines> lines);
    void SetInstanceNames(std::vector<std::string> names);
    std::vector<uint8_t> Finish();

private:
    std::vector<std::string> m_sources;
    std::vector<DebugFileLines> m_lines;
    std::vector<std::string> m_instanceNames;
};

// A WAVE file of 16-bit samples: frames of channels interleaved samples at rate frames a second.
std::vector<uint8_t> DataFile_WaveFile(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate);
// An audio group file: a container tag and size, "AUDO" and the chunk's size, then the AUDO table of
// the files (offsets from the file's first byte; an empty file is offset 0), each entry a u32 length
// and the file's bytes, aligned to 4.
std::vector<uint8_t> DataFile_AudioGroupFile(const std::vector<std::vector<uint8_t>>& files);

// Little-endian access to a finished image, for tests that damage or inspect it.
uint32_t DataFile_ReadU32(const std::vector<uint8_t>& image, size_t at);
void DataFile_WriteU32(std::vector<uint8_t>& image, size_t at, uint32_t value);
// Image offset of the first chunk with this tag (its header), or 0 when none.
uint32_t DataFile_FindChunk(const std::vector<uint8_t>& image, std::string_view tag);
// Writes the image to a file; false on failure.
bool DataFile_Save(const std::vector<uint8_t>& image, const std::string& path);
