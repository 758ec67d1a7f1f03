// DataFileWriter: lays out chunks, interns texts, links occurrence chains and patches references.
#include "Harness/DataFileWriter.h"

#include "Files/Animation/SkeletonText.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

// Bytes of a chunk header: tag and length.
constexpr size_t CHUNK_HEADER_SIZE = 8;
// Bytes of a new-format code entry record.
constexpr size_t CODE_ENTRY_SIZE_NEW = 20;
// Low bits of a variable occurrence word that hold the distance to the next use, by format.
constexpr uint32_t VARI_DISTANCE_MASK_NEW = 0x0FFFFFFF;
// One bit wider than the new-format mask: PatchChains keeps the top three bits of an operand here
// and the top four there, so flags held in those bits survive the linking.
constexpr uint32_t VARI_DISTANCE_MASK_OLD = 0x1FFFFFFF;

// Overwrites four bytes that must already exist, low byte first: 0x12345678 becomes 78 56 34 12.
// There is no range check; DataFile_WriteU32 is the checked form.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // Widened before the shift, because a byte promoted to int and moved up by 24 could run
        // into the sign bit.
        value |= static_cast<uint32_t>(bytes[at + static_cast<size_t>(i)]) << (8 * i);
    }
    return value;
}

void Append(std::vector<uint8_t>& bytes, const void* data, size_t size)
{
    const size_t at = bytes.size();
    bytes.resize(at + size);
    // An empty vector may hand over a null pointer, which memcpy must not be given even for no
    // bytes.
    if (size != 0) {
        std::memcpy(bytes.data() + at, data, size);
    }
}

// Brings a tag to exactly four bytes, which the chunk header needs: longer tags are cut and "AB"
// becomes "AB" with two spaces.
std::string TagOf(std::string_view tag)
{
    std::string text(tag.substr(0, 4));
    text.resize(4, ' ');
    return text;
}

}  // namespace

// ---- Chunk ----

DataFileWriter::Chunk& DataFileWriter::Chunk::U8(uint8_t value)
{
    m_bytes.push_back(value);
    return *this;
}

// Low byte first, so 0x1234 is appended as 34 12. The wider integer writers split their value and
// end up here, which makes their byte order independent of the host.
DataFileWriter::Chunk& DataFileWriter::Chunk::U16(uint16_t value)
{
    U8(static_cast<uint8_t>(value));
    return U8(static_cast<uint8_t>(value >> 8));
}

DataFileWriter::Chunk& DataFileWriter::Chunk::I16(int16_t value)
{
    return U16(static_cast<uint16_t>(value));
}

DataFileWriter::Chunk& DataFileWriter::Chunk::U32(uint32_t value)
{
    U16(static_cast<uint16_t>(value));
    return U16(static_cast<uint16_t>(value >> 16));
}

DataFileWriter::Chunk& DataFileWriter::Chunk::I32(int32_t value)
{
    return U32(static_cast<uint32_t>(value));
}

DataFileWriter::Chunk& DataFileWriter::Chunk::U64(uint64_t value)
{
    U32(static_cast<uint32_t>(value));
    return U32(static_cast<uint32_t>(value >> 32));
}

// Stores the bit pattern, not a converted number: 1.0f goes out as 0x3F800000. memcpy is the
// defined way to read a float's bits.
DataFileWriter::Chunk& DataFileWriter::Chunk::F32(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return U32(bits);
}

DataFileWriter::Chunk& DataFileWriter::Chunk::Bytes(const void* data, size_t size)
{
    Append(m_bytes, data, size);
    return *this;
}

DataFileWriter::Chunk& DataFileWriter::Chunk::Zeros(size_t count)
{
    m_bytes.insert(m_bytes.end(), count, 0);
    return *this;
}

// Pads with zeros up to a multiple counted from the start of this chunk's payload, not of the
// image. Six bytes with Align(4) grow to eight. The alignment must not be zero.
DataFileWriter::Chunk& DataFileWriter::Chunk::Align(size_t alignment)
{
    while (m_bytes.size() % alignment != 0) {
        m_bytes.push_back(0);
    }
    return *this;
}

// Writes a zero word for now and notes its place together with the text. Finish later puts the
// image offset of the text's characters there, once the string chunk has been laid out.
DataFileWriter::Chunk& DataFileWriter::Chunk::Str(std::string_view text)
{
    m_owner->Intern(text);
    m_fixes.push_back(Fix{m_bytes.size(), FixKind::String, std::string(text)});
    return U32(0);
}

// An empty text becomes a plain zero word and is not interned, whereas Str would give it an entry
// and a real offset. Use this where a missing text has to read as null.
DataFileWriter::Chunk& DataFileWriter::Chunk::Str0(std::string_view text)
{
    return text.empty() ? U32(0) : Str(text);
}

// A forward or cross-chunk reference: the label may be set later and in another chunk, since
// Finish resolves them after placing everything. An empty label writes a null reference, and a
// label that is never set comes out as 0 too.
DataFileWriter::Chunk& DataFileWriter::Chunk::Ref(const std::string& label)
{
    if (label.empty()) {
        return U32(0);
    }
    m_fixes.push_back(Fix{m_bytes.size(), FixKind::Label, label});
    return U32(0);
}

// The stored value is the distance from this word itself to the label. With the word at 100 and
// the label at 140 it becomes 40; a label further back gives a distance that wraps as an unsigned
// number.
DataFileWriter::Chunk& DataFileWriter::Chunk::RelRef(const std::string& label)
{
    m_fixes.push_back(Fix{m_bytes.size(), FixKind::RelLabel, label});
    return U32(0);
}

// Names the current position without writing anything. Labels share one name space across the
// whole image, so a name used twice ends up at the later place.
DataFileWriter::Chunk& DataFileWriter::Chunk::Label(const std::string& label)
{
    m_labels.emplace_back(label, m_bytes.size());
    return *this;
}

// Puts the characters and a closing zero straight into this chunk, without a length and without
// going through the string list.
DataFileWriter::Chunk& DataFileWriter::Chunk::Text(std::string_view text)
{
    Bytes(text.data(), text.size());
    return U8(0);
}

// ---- Writer: chunks and texts ----

DataFileWriter::Chunk& DataFileWriter::Add(std::string_view tag)
{
    // Chunks are held by pointer, so a returned reference stays good while more chunks are added.
    // They appear in the image in the order they were added.
    m_chunks.push_back(std::make_unique<Chunk>(this, TagOf(tag)));
    return *m_chunks.back();
}

// The header will carry storedLength in place of the real size, while the payload is still written
// whole. DataFile_FindChunk steps by the stored length, so a wrong one also affects finding the
// chunks behind it.
DataFileWriter::Chunk& DataFileWriter::AddWithLength(std::string_view tag, uint32_t storedLength)
{
    Chunk& chunk = Add(tag);
    chunk.m_rawLength = true;
    chunk.m_lengthOverride = storedLength;
    return chunk;
}

// Only fixes where the string chunk goes. Its content is written by Finish, because chunks added
// later can still intern texts.
void DataFileWriter::AddStrings()
{
    Add("STRG").m_isStrings = true;
}

// Gives equal texts one entry and returns its index, which WriteStrings turns into the label
// "strg:<index>". Entries are not removed, so an index stays valid.
uint32_t DataFileWriter::Intern(std::string_view text)
{
    auto found = m_stringIndex.find(text);
    if (found != m_stringIndex.end()) {
        return found->second;
    }
    const auto index = static_cast<uint32_t>(m_strings.size());
    m_strings.emplace_back(text);
    m_stringIndex.emplace(std::string(text), index);
    return index;
}

void DataFileWriter::WriteStrings(Chunk& chunk)
{
    // A count, a table of references, then the entries. Each entry starts on a multiple of four
    // with its length, followed by the characters and a zero: "abc" takes 4 + 3 + 1 = 8 bytes. The
    // label marks the length word, so StringOffset adds 4 to reach the characters.
    chunk.U32(static_cast<uint32_t>(m_strings.size()));
    for (size_t i = 0; i < m_strings.size(); ++i) {
        chunk.Ref("strg:" + std::to_string(i));
    }
    for (size_t i = 0; i < m_strings.size(); ++i) {
        chunk.Align(4);
        chunk.Label("strg:" + std::to_string(i));
        chunk.U32(static_cast<uint32_t>(m_strings[i].size()));
        chunk.Text(m_strings[i]);
    }
}

// ---- Header ----

DataFileLayer DataFile_Layer(const char* name, int32_t id, int32_t type, int32_t depth)
{
    // The remaining fields keep the defaults of the type.
    DataFileLayer layer;
    layer.name = name;
    layer.id = id;
    layer.type = type;
    layer.depth = depth;
    return layer;
}

// Writes the header and empty code and variable chunks. SetCode has to come before AddCode and
// AddVariables even with no entries, as both write from the state it sets.
void DataFileWriter::AddCodelessGame(const std::vector<uint32_t>& roomOrder)
{
    DataFileHeader header;
    header.version = 15;
    header.roomOrder = roomOrder;
    AddHeader(header);
    SetCode({}, true);
    AddCode();
    AddVariables(0, 0, 0);
}

// Takes over the entries and writes header, code, variables and functions. The last two list the
// names found in the entries' refs, so they rely on the chains SetCode has built.
void DataFileWriter::AddCodedGame(const DataFileHeader& header, std::vector<DataFileCode> entries)
{
    AddHeader(header);
    SetCode(std::move(entries), true);
    AddCode();
    AddVariables(0, 0, 0);
    AddFunctions();
}

void DataFileWriter::AddHeader(const DataFileHeader& h)
{
    Chunk& c = Add(h.tag);
    // Two single bytes and a 16-bit zero fill the first word, which keeps the following fields on
    // word boundaries.
    c.U8(h.debuggerDisabled).U8(h.version).U16(0).U32(0);
    c.Str0(h.configName).U32(h.lastInstanceId).U32(h.lastTileId).U32(h.gameId);
    for (uint32_t part : h.guid) {
        c.U32(part);
    }
    c.Str0(h.gameName);
    // Fields are added by version and each step keeps the earlier ones. Version 7 goes from the
    // game name straight to the room order, while version 12 also has the display name, an
    // eight-byte zero and the function mask, but neither of the two words that follow.
    if (h.version >= 8) {
        c.Zeros(16).U32(h.width).U32(h.height).U32(h.flags).Zeros(28);
        if (h.version >= 10) {
            c.Str0(h.displayName);
        }
        if (h.version >= 11) {
            c.U64(0);
        }
        if (h.version >= 12) {
            c.U64(h.functionMask);
        }
        if (h.version >= 13) {
            c.U32(0);
        }
        if (h.version >= 14) {
            c.U32(0);
        }
    }
    c.U32(static_cast<uint32_t>(h.roomOrder.size()));
    for (uint32_t room : h.roomOrder) {
        c.U32(room);
    }
    // This part follows the room list, so its place moves by four bytes for each room.
    if (h.version >= 14) {
        c.Zeros(40).F32(h.gameSpeed);
    }
}

// ---- Code, variables, functions ----

std::string DataFileWriter::CodeLabel(size_t index)
{
    return "code:" + std::to_string(index);
}

// "code:3" marks entry 3's record and "code:3:words" its instructions. They are apart because in
// the new format records and instructions lie in separate runs, and an entry that shares code has
// no words label.
std::string DataFileWriter::CodeWordsLabel(size_t index)
{
    return "code:" + std::to_string(index) + ":words";
}

// Replaces the code of an earlier call and rebuilds the chains at once. It has to run before
// AddCode, AddVariables and AddFunctions, which write what is stored at the time they are called.
void DataFileWriter::SetCode(std::vector<DataFileCode> entries, bool newFormat, bool reverseChains)
{
    m_code = std::move(entries);
    m_newFormat = newFormat;
    m_reverseChains = reverseChains;
    m_chainsBuilt = false;
    BuildChains();
}

// A function and a variable of the same name get separate chains. An unknown pair is appended, so
// chains stand in the order their names are first used, which is also the order of their records.
DataFileWriter::Chain& DataFileWriter::FindChain(const std::string& name, bool function)
{
    for (Chain& chain : m_chains) {
        if (chain.function == function && chain.name == name) {
            return chain;
        }
    }
    m_chains.push_back(Chain{name, function, {}});
    return m_chains.back();
}

// Gathers the uses of each name over all entries, then orders them by entry and by word within the
// entry: (1,0), (0,5), (0,2) becomes (0,2), (0,5), (1,0). With m_reverseChains the order is turned
// round, so the links run backwards through the code.
void DataFileWriter::BuildChains()
{
    m_chains.clear();
    for (size_t e = 0; e < m_code.size(); ++e) {
        for (const DataFileRef& ref : m_code[e].refs) {
            FindChain(ref.name, ref.function).uses.push_back(ChainUse{e, ref.wordIndex});
        }
    }
    for (Chain& chain : m_chains) {
        std::sort(chain.uses.begin(), chain.uses.end(), [](const ChainUse& a, const ChainUse& b) {
            return a.entry != b.entry ? a.entry < b.entry : a.wordIndex < b.wordIndex;
        });
        if (m_reverseChains) {
            std::reverse(chain.uses.begin(), chain.uses.end());
        }
    }
    m_chainsBuilt = true;
}

void DataFileWriter::AddCode()
{
    // The count and the table of entry references look the same in both formats; what differs is
    // where the instructions go.
    Chunk& c = Add("CODE");
    c.U32(static_cast<uint32_t>(m_code.size()));
    for (size_t i = 0; i < m_code.size(); ++i) {
        c.Ref(CodeLabel(i));
    }
    if (!m_newFormat) {
        // Old format: the byte code follows each entry's name and length.
        for (size_t i = 0; i < m_code.size(); ++i) {
            const DataFileCode& entry = m_code[i];
            c.Label(CodeLabel(i)).Str(entry.name).U32(static_cast<uint32_t>(entry.words.size() * 4));
            // The label lets the chain code find the instructions the same way in either format.
            c.Label(CodeWordsLabel(i));
            for (uint32_t word : entry.words) {
                c.U32(word);
            }
        }
        return;
    }
    // The records come first, 20 bytes each: name, length, two 16-bit fields, the relative
    // reference and the offset, or 4 + 4 + 2 + 2 + 4 + 4. The instruction blocks follow after the
    // last record.
    for (size_t i = 0; i < m_code.size(); ++i) {
        const DataFileCode& entry = m_code[i];
        // A non-negative sharedWith makes the entry borrow another entry's block: it stores the
        // owner's whole length, a reference to the owner's words and its own start within them.
        // The owner must have a block of its own, since a borrowing entry gets no words label.
        const bool shared = entry.sharedWith >= 0;
        const size_t owner = shared ? static_cast<size_t>(entry.sharedWith) : i;
        c.Label(CodeLabel(i)).Str(entry.name).U32(static_cast<uint32_t>(m_code[owner].words.size() * 4));
        c.U16(entry.locals).U16(entry.argumentWord);
        c.RelRef(CodeWordsLabel(owner)).U32(shared ? entry.sharedOffset : 0);
    }
    for (size_t i = 0; i < m_code.size(); ++i) {
        // A borrowing entry's own word list is not written.
        if (m_code[i].sharedWith >= 0) {
            continue;
        }
        c.Label(CodeWordsLabel(i));
        for (uint32_t word : m_code[i].words) {
            c.U32(word);
        }
    }
}

// Writes name, number of uses and the place of the first use. New-format variables have two more
// words in between, which makes their record 20 bytes against 12 for the others.
void DataFileWriter::WriteChainRecord(Chunk& chunk, const Chain& chain, bool withPadding)
{
    chunk.Str(chain.name);
    if (withPadding) {
        chunk.U32(0).U32(0);
    }
    chunk.U32(static_cast<uint32_t>(chain.uses.size()));
    // The first occurrence is filled in when the image is laid out.
    chunk.Label("chain:" + std::string(chain.function ? "f:" : "v:") + chain.name);
    chunk.U32(0);
}

// The three counts exist in the new format only, and neither format stores the number of records.
// Extra names get a record with no uses. They must not repeat a name the code uses, because both
// records would carry the same label and just the later one would be patched.
void DataFileWriter::AddVariables(uint32_t globalCount, uint32_t instanceCount, uint32_t localCount,
                                  const std::vector<std::string>& extraNames)
{
    Chunk& c = Add("VARI");
    if (m_newFormat) {
        c.U32(globalCount).U32(instanceCount).U32(localCount);
    }
    for (const Chain& chain : m_chains) {
        if (!chain.function) {
            WriteChainRecord(c, chain, m_newFormat);
        }
    }
    for (const std::string& name : extraNames) {
        WriteChainRecord(c, Chain{name, false, {}}, m_newFormat);
    }
}

void DataFileWriter::AddFunctions(const std::vector<std::string>& extraNames)
{
    Chunk& c = Add("FUNC");
    // Counted ahead because the chains of functions and variables are mixed in one list. The sum
    // goes out in the new format only.
    size_t count = extraNames.size();
    for (const Chain& chain : m_chains) {
        count += chain.function ? 1 : 0;
    }
    if (m_newFormat) {
        c.U32(static_cast<uint32_t>(count));
    }
    for (const Chain& chain : m_chains) {
        if (chain.function) {
            WriteChainRecord(c, chain, false);
        }
    }
    for (const std::string& name : extraNames) {
        WriteChainRecord(c, Chain{name, true, {}}, false);
    }
}

// The image offset the loader starts a chain at: the instruction word, or for new-format functions the
// operand word after it.
uint32_t DataFileWriter::ChainFirst(const Chain& chain) const
{
    // A name without uses keeps 0 as its first place.
    if (chain.uses.empty()) {
        return 0;
    }
    const ChainUse& use = chain.uses.front();
    const size_t owner = m_code[use.entry].sharedWith >= 0 ? static_cast<size_t>(m_code[use.entry].sharedWith) : use.entry;
    // The word index counts from the start of the owner's block, so sharedOffset plays no part.
    // With the block at 200 and index 3 the instruction is at 212; a new-format function chain
    // starts at its operand, 216.
    uint32_t at = LabelOffset(CodeWordsLabel(owner)) + static_cast<uint32_t>(use.wordIndex * 4);
    return chain.function && m_newFormat ? at + 4 : at;
}

// Fills in each record's first place and links the uses by distances in the operand words. It
// needs the label offsets and the finished bytes, so Finish calls it last.
void DataFileWriter::PatchChains(std::vector<uint8_t>& image) const
{
    for (const Chain& chain : m_chains) {
        const std::string label = "chain:" + std::string(chain.function ? "f:" : "v:") + chain.name;
        auto record = m_labelOffsets.find(label);
        std::vector<uint32_t> uses = Occurrences(chain.name, chain.function);
        // Without a variable or function chunk there is no record to fill, but the operands are
        // still linked.
        if (record != m_labelOffsets.end()) {
            Put32(image, record->second, ChainFirst(chain));
        }
        for (size_t k = 0; k < uses.size(); ++k) {
            // The last use links to itself; the loader stops by the count.
            const uint32_t next = k + 1 < uses.size() ? uses[k + 1] : uses[k];
            // Uses at 100, 132 and 180 get the distances 32, 48 and 0. In a reversed chain the
            // subtraction wraps, and the masks below keep its low bits.
            const uint32_t distance = next - uses[k];
            const size_t operand = uses[k] + 4;
            const uint32_t word = Get32(image, operand);
            if (chain.function) {
                // A function operand is replaced whole, whatever the entry had there.
                Put32(image, operand, distance);
            } else if (m_newFormat) {
                // The high bits of a variable operand stay as the entry gave them: 0xA0000005 with
                // a distance of 32 becomes 0xA0000020.
                Put32(image, operand, (word & ~VARI_DISTANCE_MASK_NEW) | (distance & VARI_DISTANCE_MASK_NEW));
            } else {
                Put32(image, operand, (word & ~VARI_DISTANCE_MASK_OLD) | (distance & VARI_DISTANCE_MASK_OLD));
            }
        }
    }
}

// Gives the image offsets of the instruction words that use a name, in chain order, or an empty
// list for an unknown name. The offsets are meaningful after Finish, which sets the label places
// they are built on.
std::vector<uint32_t> DataFileWriter::Occurrences(const std::string& name, bool function) const
{
    std::vector<uint32_t> offsets;
    for (const Chain& chain : m_chains) {
        if (chain.name != name || chain.function != function) {
            continue;
        }
        for (const ChainUse& use : chain.uses) {
            const DataFileCode& entry = m_code[use.entry];
            const size_t owner = entry.sharedWith >= 0 ? static_cast<size_t>(entry.sharedWith) : use.entry;
            offsets.push_back(LabelOffset(CodeWordsLabel(owner)) + static_cast<uint32_t>(use.wordIndex * 4));
        }
    }
    return offsets;
}

// ---- Other chunks ----

void DataFileWriter::AddGlobalScripts(const std::vector<uint32_t>& codeIds)
{
    Chunk& c = Add("GLOB");
    c.U32(static_cast<uint32_t>(codeIds.size()));
    for (uint32_t id : codeIds) {
        c.U32(id);
    }
}

void DataFileWriter::AddFeatures(const std::vector<std::string>& features)
{
    Chunk& c = Add("FEAT");
    c.U32(static_cast<uint32_t>(features.size()));
    for (const std::string& feature : features) {
        // A feature with an empty name is written as a null reference and still counts.
        c.Str0(feature);
    }
}

void DataFileWriter::AddGameEndCodes(const std::vector<uint32_t>& codeIds)
{
    Chunk& c = Add("TDEN");
    c.U32(static_cast<uint32_t>(codeIds.size()));
    for (uint32_t id : codeIds) {
        c.U32(id);
    }
}

void DataFileWriter::AddEmptyExtensions()
{
    Add("EXTN").U32(0);
}

// Nests four levels of lists, each a count and references followed by the records. The labels
// spell out the path: "extn:1:file:0:2" is the third function of the first file in the second
// package. Every index in them starts at 0.
void DataFileWriter::AddExtensions(const std::vector<DataFileExtensionPackage>& packages)
{
    Chunk& c = Add("EXTN");
    c.Label("extn").U32(static_cast<uint32_t>(packages.size()));
    for (size_t p = 0; p < packages.size(); ++p) {
        c.Ref("extn:" + std::to_string(p));
    }
    for (size_t p = 0; p < packages.size(); ++p) {
        const DataFileExtensionPackage& package = packages[p];
        const std::string at = "extn:" + std::to_string(p);
        c.Label(at).Str0(package.origin).Str0(package.name).Str0(package.version).U32(0);
        // A package record ends with two references, one to its file list and one to its option
        // list, and both lists are written even when they are empty.
        c.Ref(at + ":files").Ref(at + ":options");
        c.Label(at + ":files").U32(static_cast<uint32_t>(package.files.size()));
        for (size_t f = 0; f < package.files.size(); ++f) {
            c.Ref(at + ":file:" + std::to_string(f));
        }
        for (size_t f = 0; f < package.files.size(); ++f) {
            const DataFileExtensionFile& file = package.files[f];
            const std::string fileAt = at + ":file:" + std::to_string(f);
            // The final function's name comes before the init function's here.
            c.Label(fileAt).Str0(file.name).Str0(file.finalFunction).Str0(file.initFunction).U32(file.kind);
            c.U32(static_cast<uint32_t>(file.functions.size()));
            for (size_t k = 0; k < file.functions.size(); ++k) {
                c.Ref(fileAt + ":" + std::to_string(k));
            }
            for (size_t k = 0; k < file.functions.size(); ++k) {
                const DataFileExtensionFunction& function = file.functions[k];
                c.Label(fileAt + ":" + std::to_string(k)).Str0(function.name).U32(function.id).U32(function.kind);
                c.U32(function.returnType).Str0(function.externalName);
                // The argument types follow directly after their count, so a function record has
                // no fixed size.
                c.U32(static_cast<uint32_t>(function.argumentTypes.size()));
                for (uint32_t type : function.argumentTypes) {
                    c.U32(type);
                }
            }
        }
        c.Label(at + ":options").U32(static_cast<uint32_t>(package.options.size()));
        for (size_t o = 0; o < package.options.size(); ++o) {
            c.Ref(at + ":option:" + std::to_string(o));
        }
        for (size_t o = 0; o < package.options.size(); ++o) {
            const DataFileExtensionOption& option = package.options[o];
            c.Label(at + ":option:" + std::to_string(o)).Str0(option.name).Str0(option.base64Value).U32(option.kind);
        }
    }
}

// Sets the labels "tpag:<index>" that AddTilesets and AddFonts build from their pageEntry. If this
// chunk is left out or has too few entries, those references come out as 0.
void DataFileWriter::AddTexturePageEntries(const std::vector<DataFileTPageEntry>& entries)
{
    Chunk& c = Add("TPAG");
    c.U32(static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        c.Ref("tpag:" + std::to_string(i));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        c.Label("tpag:" + std::to_string(i));
        for (int16_t value : entries[i].values) {
            c.I16(value);
        }
    }
}

void DataFileWriter::AddFilterEffects(const std::vector<std::pair<std::string, std::string>>& records,
                                      const std::vector<bool>& present)
{
    Chunk& c = Add("FEDS");
    c.U32(0);  // a word the runner does not read
    c.U32(static_cast<uint32_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        // The flag list may be shorter than the records: with three records and one flag, the
        // second and third count as present. An absent record gets a null reference, but its bytes
        // are written all the same.
        const bool there = i >= present.size() || present[i];
        c.Ref(there ? "feds:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < records.size(); ++i) {
        c.Label("feds:" + std::to_string(i));
        c.Str0(records[i].first);
        c.Str(records[i].second);
    }
}

void DataFileWriter::AddTilesets(const std::vector<DataFileTileset>& tilesets, const std::vector<bool>& present)
{
    Chunk& c = Add("BGND");
    c.U32(static_cast<uint32_t>(tilesets.size()));
    for (size_t i = 0; i < tilesets.size(); ++i) {
        // As with the filter effects, a missing flag means present, and an absent tileset is still
        // written without being referred to.
        const bool there = i >= present.size() || present[i];
        c.Ref(there ? "bgnd:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < tilesets.size(); ++i) {
        const DataFileTileset& t = tilesets[i];
        c.Label("bgnd:" + std::to_string(i));
        c.Str0(t.name).U32(t.transparent ? 1 : 0).U32(t.smooth ? 1 : 0).U32(t.preload ? 1 : 0);
        c.Ref(t.pageEntry >= 0 ? "tpag:" + std::to_string(t.pageEntry) : std::string()).I32(t.version);
        // Records before version 2 end with the version word.
        if (t.version < 2) {
            continue;
        }
        for (int32_t field : {t.tileWidth, t.tileHeight, t.separatorX, t.separatorY, t.borderX, t.borderY, t.columns,
                              t.frameCount, t.tileCount, t.reserved}) {
            c.I32(field);
        }
        // The frame length takes 64 bits, unlike the ten words ahead of it. The frame list after
        // it gets no count of its own.
        c.U64(static_cast<uint64_t>(t.frameLength));
        for (uint32_t frame : t.frames) {
            c.U32(frame);
        }
    }
}

namespace {

void WriteUIField(DataFileWriter::Chunk& c, const DataFileField& field)
{
    // A field is a text reference if it has a text and a bare word otherwise. An empty text
    // therefore cannot be told from a word and writes field.word.
    if (field.text.empty()) {
        c.U32(field.word);
    } else {
        c.Str(field.text);
    }
}

// The labels of the present nodes of a list, numbered from next in pre-order.
std::vector<std::string> UINodeLabels(const std::vector<DataFileUINode>& nodes, size_t next)
{
    // Works out labels for nodes that are yet to be written, so the numbering must match the one
    // WriteUINode does. For a node with two children followed by a sibling, starting from 0, the
    // two get "uilr:0" and "uilr:3".
    std::vector<std::string> labels;
    std::vector<const DataFileUINode*> stack;
    for (const DataFileUINode& node : nodes) {
        labels.push_back(node.present ? "uilr:" + std::to_string(next) : std::string());
        // Count the node and its whole subtree.
        stack.assign(1, &node);
        while (!stack.empty()) {
            const DataFileUINode* n = stack.back();
            stack.pop_back();
            // An absent node takes no number and hides its whole subtree, just as the writer skips
            // it.
            if (n->present) {
                ++next;
                for (const DataFileUINode& child : n->children) stack.push_back(&child);
            }
        }
    }
    return labels;
}

}  // namespace

void DataFileWriter::AddUILayers(const std::vector<DataFileUINode>& layers)
{
    Chunk& c = Add("UILR");
    c.U32(static_cast<uint32_t>(layers.size()));
    // The references are made from computed labels before a single layer is written; WriteUINode
    // then hands out the same numbers through next.
    for (const std::string& label : UINodeLabels(layers, 0)) {
        c.Ref(label);
    }
    size_t next = 0;
    for (const DataFileUINode& layer : layers) {
        if (layer.present) {
            WriteUINode(c, layer, next);
        }
    }
}

// Writes one node and then its subtree in pre-order. next is shared by the whole recursion and
// counts the nodes written so far. A change to the order of writing needs the same change in
// UINodeLabels.
void DataFileWriter::WriteUINode(Chunk& c, const DataFileUINode& node, size_t& next)
{
    const std::string label = "uilr:" + std::to_string(next++);
    c.Label(label).U32(node.type);
    // Types 0 and 1 have a block and children. Other types put two zero words where the block
    // reference and the child count would be, then their fields directly.
    const bool container = node.type == 0 || node.type == 1;
    if (!container) {
        c.U32(0).U32(0);
        for (const DataFileField& field : node.fields) WriteUIField(c, field);
        return;
    }
    c.Ref(label + ":block").U32(static_cast<uint32_t>(node.children.size()));
    // next has already moved past this node, so it is the number of the first present child: node
    // 4 looks up its children from 5 on. It goes in by value and is advanced only by the recursion
    // below.
    for (const std::string& child : UINodeLabels(node.children, next)) {
        c.Ref(child);
    }
    c.Label(label + ":block");
    for (const DataFileField& field : node.block) WriteUIField(c, field);
    for (const DataFileUINode& child : node.children) {
        if (child.present) {
            WriteUINode(c, child, next);
        }
    }
}

void DataFileWriter::AddTextures(const std::vector<DataFilePage>& pages)
{
    Chunk& c = Add("TXTR");
    c.U32(static_cast<uint32_t>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        c.Ref("txtr:" + std::to_string(i));
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        const DataFilePage& page = pages[i];
        c.Label("txtr:" + std::to_string(i));
        c.U32(page.flags).U32(page.mipLevels).U32(static_cast<uint32_t>(page.data.size()));
        c.U32(page.width).U32(page.height).U32(page.groupIndex);
        // A page without data stores length 0 and a null reference.
        c.Ref(page.data.empty() ? std::string() : "txtr:" + std::to_string(i) + ":data");
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i].data.empty()) {
            // The data comes after all the page records. Padding each block to a word lets the
            // next one start on a multiple of four within the payload.
            c.Label("txtr:" + std::to_string(i) + ":data").Bytes(pages[i].data.data(), pages[i].data.size()).Align(4);
        }
    }
}

// Writes one sprite in the form its headerVersion and kind select. The optional sequence and
// nine-slice data go to the end and are reached by reference, so the order of the fields in
// between depends on those two values alone.
void DataFileWriter::WriteSprite(Chunk& c, const DataFileSprite& s, const std::string& label)
{
    c.Label(label);
    if (s.name.empty()) {
        c.U32(0);
    } else {
        c.Str(s.name);
    }
    c.I32(s.width).I32(s.height).I32(s.bboxLeft).I32(s.bboxRight).I32(s.bboxBottom).I32(s.bboxTop);
    c.U32(s.transparent).U32(s.smooth).U32(s.preload).U32(s.bboxMode).U32(s.collisionKind);
    c.I32(s.xorigin).I32(s.yorigin);
    // There are three ways to the frame count: a plain sprite stores it here, a plain one with
    // zeroFrameWord puts a zero word ahead of it, and a versioned one stores it after its extra
    // header.
    const bool plain = s.headerVersion == 0;
    if (plain && !s.zeroFrameWord) {
        c.U32(static_cast<uint32_t>(s.frames.size()));
    } else if (plain) {
        c.U32(0).U32(static_cast<uint32_t>(s.frames.size()));
    } else {
        // The word of all ones stands where a plain sprite has its frame count.
        c.U32(0xFFFFFFFFu).U32(s.headerVersion).U32(s.kind).F32(s.speed).U32(s.speedType);
        // Version 2 adds the sequence reference and version 3 the nine-slice one. A lower version
        // has no field for them, so data given for it is written but not referred to.
        if (s.headerVersion >= 2) {
            c.Ref(s.sequenceWords.empty() && s.sequenceFields.empty() ? std::string() : label + ":seq");
        }
        if (s.headerVersion >= 3) {
            c.Ref(s.nineSliceWords.empty() ? std::string() : label + ":nine");
        }
    }
    // For a versioned sprite of another kind than 0, payloadWords take the place of frames and
    // masks. A plain sprite ignores kind.
    if (!plain && s.kind != 0) {
        for (uint32_t word : s.payloadWords) {
            c.U32(word);
        }
    } else {
        if (!plain) {
            c.U32(static_cast<uint32_t>(s.frames.size()));
        }
        for (const std::string& frame : s.frames) {
            // The frames are labels, such as "tpag:0", not numbers.
            c.Ref(frame);
        }
        c.U32(static_cast<uint32_t>(s.masks.size()));
        for (const std::vector<uint8_t>& mask : s.masks) {
            // The masks follow each other without lengths or gaps; the padding comes once, after
            // the last.
            c.Bytes(mask.data(), mask.size());
        }
        c.Align(4);
    }
    // When both are given, the fields win and sequenceWords are left out.
    if (!s.sequenceFields.empty()) {
        c.Label(label + ":seq");
        WriteFields(c, s.sequenceFields);
    } else if (!s.sequenceWords.empty()) {
        c.Label(label + ":seq");
        for (uint32_t word : s.sequenceWords) {
            c.U32(word);
        }
    }
    if (!s.nineSliceWords.empty()) {
        c.Label(label + ":nine");
        for (int32_t word : s.nineSliceWords) {
            c.I32(word);
        }
    }
}

void DataFileWriter::AddSprites(const std::vector<DataFileSprite>& sprites)
{
    Chunk& c = Add("SPRT");
    c.U32(static_cast<uint32_t>(sprites.size()));
    for (size_t i = 0; i < sprites.size(); ++i) {
        // An absent sprite gets a null reference and no record, so the sprites behind it keep
        // their index.
        c.Ref(sprites[i].present ? "sprt:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (sprites[i].present) {
            WriteSprite(c, sprites[i], "sprt:" + std::to_string(i));
        }
    }
}

namespace {

// Copies the host's byte order where Put32 fixes it. The two agree on the little-endian machines
// Windows runs on.
void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    std::memcpy(out.data() + at, &value, 4);
}

// Returns where the appended bytes start, taken before the vector grows.
size_t AppendBytes(std::vector<uint8_t>& out, const void* bytes, size_t length)
{
    const size_t at = out.size();
    out.insert(out.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    return at;
}

uint32_t AppendName(std::vector<uint8_t>& out, const std::string& text)
{
    // The extra byte is the closing zero that c_str guarantees.
    return static_cast<uint32_t>(AppendBytes(out, text.c_str(), text.size() + 1));
}

// Words of the blob header, and of each table's records.
constexpr size_t kBlobHeaderWords = 13;
// These are sizes in bytes, while the header above is counted in words. A uniform record, for one,
// is the name's offset and seven words: 4 + 28 = 32.
constexpr size_t kBufferBytes = 20, kUniformBytes = 32, kSamplerBytes = 12, kInputBytes = 20;
// Words of an SHDR entry before its attribute names; the Direct3D 11 references' places.
constexpr size_t kShaderEntryWords = 11, kVertexWord = 8, kPixelWord = 9, kNameCountWord = 10;

}  // namespace

std::vector<uint8_t> DataFile_ShaderBlobBytes(const DataFileShaderBlob& blob)
{
    // Offsets count from the start of the blob, so it can be placed anywhere in a file. Each count
    // in the 52-byte header has its offset 24 bytes further on: buffers at 4 and 28, byte code at
    // 24 and 48. The words at 0, 16 and 40 stay zero.
    std::vector<uint8_t> out(kBlobHeaderWords * 4, 0);
    PutWord(out, 4, static_cast<uint32_t>(blob.buffers.size()));
    PutWord(out, 8, static_cast<uint32_t>(blob.uniforms.size()));
    PutWord(out, 12, static_cast<uint32_t>(blob.samplers.size()));
    PutWord(out, 20, static_cast<uint32_t>(blob.inputs.size()));
    PutWord(out, 24, static_cast<uint32_t>(blob.byteCode.size()));
    // Tables first (names patched in afterwards).
    const size_t buffers = out.size();
    // Reserves the tables back to back. One buffer and two uniforms put the buffers at 52, the
    // uniforms at 72 and the samplers at 136. Table positions are kept as offsets because
    // appending names can move the storage.
    out.resize(out.size() + blob.buffers.size() * kBufferBytes);
    const size_t uniforms = out.size();
    out.resize(out.size() + blob.uniforms.size() * kUniformBytes);
    const size_t samplers = out.size();
    out.resize(out.size() + blob.samplers.size() * kSamplerBytes);
    const size_t inputs = out.size();
    out.resize(out.size() + blob.inputs.size() * kInputBytes);
    PutWord(out, 28, static_cast<uint32_t>(buffers));
    PutWord(out, 32, static_cast<uint32_t>(uniforms));
    PutWord(out, 36, static_cast<uint32_t>(samplers));
    PutWord(out, 44, static_cast<uint32_t>(inputs));
    for (size_t i = 0; i < blob.buffers.size(); ++i) {
        const auto& b = blob.buffers[i];
        const size_t at = buffers + i * kBufferBytes;
        // The name is appended before PutWord takes the data pointer, so the write goes to the
        // current storage.
        PutWord(out, at, AppendName(out, b.name));
        PutWord(out, at + 4, b.reg);
        // The two words between the register and the size keep their zeros.
        PutWord(out, at + 16, b.size);
    }
    for (size_t i = 0; i < blob.uniforms.size(); ++i) {
        const auto& u = blob.uniforms[i];
        const size_t at = uniforms + i * kUniformBytes;
        PutWord(out, at, AppendName(out, u.name));
        const uint32_t words[] = {u.buffer, u.offset, u.size, u.type, u.columns, u.rows, u.elements};
        for (size_t w = 0; w < 7; ++w) PutWord(out, at + 4 + w * 4, words[w]);
    }
    for (size_t i = 0; i < blob.samplers.size(); ++i) {
        PutWord(out, samplers + i * kSamplerBytes, AppendName(out, blob.samplers[i].name));
        PutWord(out, samplers + i * kSamplerBytes + 4, blob.samplers[i].reg);
    }
    for (size_t i = 0; i < blob.inputs.size(); ++i) {
        PutWord(out, inputs + i * kInputBytes, AppendName(out, blob.inputs[i].semantic));
        PutWord(out, inputs + i * kInputBytes + 4, blob.inputs[i].index);
    }
    // Names have odd lengths, so this brings the byte code to a multiple of four.
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
    PutWord(out, 48, static_cast<uint32_t>(AppendBytes(out, blob.byteCode.data(), blob.byteCode.size())));
    return out;
}

void DataFileWriter::AddShaders(const std::vector<DataFileShader>& shaders)
{
    Chunk& c = Add("SHDR");
    WriteList(c, "shdr", shaders.size());
    for (size_t i = 0; i < shaders.size(); ++i) {
        const DataFileShader& s = shaders[i];
        const std::string label = "shdr:" + std::to_string(i);
        c.Label(label).Str(s.name).U32(static_cast<uint32_t>(s.type));
        // Eight reference words follow name and type, and all are null except the two places that
        // may hold a vertex and a pixel blob. A shader without one of the blobs has a null there
        // as well.
        for (size_t word = 2; word < kShaderEntryWords - 1; ++word) {
            const bool vertex = word == kVertexWord && !s.vertex.empty();
            const bool pixel = word == kPixelWord && !s.pixel.empty();
            c.Ref(vertex ? label + ":vertex" : pixel ? label + ":pixel" : std::string());
        }
        static_assert(kNameCountWord == kShaderEntryWords - 1, "the name count closes the fixed words");
        c.U32(static_cast<uint32_t>(s.attributes.size()));
        for (const std::string& attribute : s.attributes) {
            c.Str(attribute);
        }
    }
    for (size_t i = 0; i < shaders.size(); ++i) {
        const std::string label = "shdr:" + std::to_string(i);
        if (!shaders[i].vertex.empty()) {
            // The blobs lie behind all the entries, since the entries' attribute lists differ in
            // length and have to follow their own fixed words.
            c.Align(4).Label(label + ":vertex").Bytes(shaders[i].vertex.data(), shaders[i].vertex.size());
        }
        if (!shaders[i].pixel.empty()) {
            c.Align(4).Label(label + ":pixel").Bytes(shaders[i].pixel.data(), shaders[i].pixel.size());
        }
    }
}

void DataFileWriter::AddFonts(const std::vector<DataFileFont>& fonts, uint8_t byteCodeVersion)
{
    // From this byte-code version on, the record carries the float size and four more fields.
    constexpr uint8_t FONT_WIDE_RECORD = 17;
    const bool wide = byteCodeVersion >= FONT_WIDE_RECORD;
    Chunk& c = Add("FONT");
    c.U32(static_cast<uint32_t>(fonts.size()));
    for (size_t i = 0; i < fonts.size(); ++i) {
        c.Ref(fonts[i].present ? "font:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < fonts.size(); ++i) {
        const DataFileFont& f = fonts[i];
        const std::string label = "font:" + std::to_string(i);
        c.Label(label).Str(f.name).Str(f.fontName);
        if (wide) {
            c.F32(f.size);
        } else {
            // The older record has room for a whole number only, so 12.5 is stored as 12.
            c.I32(static_cast<int32_t>(f.size));
        }
        c.U32(f.bold ? 1 : 0).U32(f.italic ? 1 : 0);
        // Packs three values in one word: the first character in the low 16 bits, the charset in
        // the next 8 and the antialias value plus one in the top 8. First 32, charset 1 and
        // antialias 1 give 0x02010020.
        c.U32((f.first & 0xFFFF) | (f.charset & 0xFF) << 16 | (f.antialias + 1) << 24).U32(f.last);
        c.Ref(f.pageEntry >= 0 ? "tpag:" + std::to_string(f.pageEntry) : std::string()).F32(f.scaleX).F32(f.scaleY);
        if (wide) {
            // These four words sit between the scales and the glyph list, so a wrong version
            // shifts the whole list by 16 bytes.
            c.I32(f.ascenderOffset).I32(f.ascender).I32(f.spread).I32(f.lineHeight);
        }
        WriteList(c, label + ":g", f.glyphs.size());
        for (size_t k = 0; k < f.glyphs.size(); ++k) {
            const DataFileGlyph& g = f.glyphs[k];
            c.Label(label + ":g:" + std::to_string(k)).U16(g.ch).I16(g.x).I16(g.y).I16(g.w).I16(g.h);
            // The last 16-bit value is the number of kerning pairs, which follow at four bytes
            // each.
            c.I16(g.shift).I16(g.offset).I16(g.yoffset).I16(static_cast<int16_t>(g.kerning.size()));
            for (const auto& [previous, amount] : g.kerning) {
                c.U16(previous).I16(amount);
            }
        }
        // A glyph takes 18 bytes plus its pairs, so an odd number of glyphs ends in the middle of
        // a word. This puts the next font back on a boundary.
        c.Align(4);
    }
}

void DataFileWriter::AddSounds(const std::vector<DataFileSound>& sounds)
{
    Chunk& c = Add("SOND");
    c.U32(static_cast<uint32_t>(sounds.size()));
    for (size_t i = 0; i < sounds.size(); ++i) {
        c.Ref(sounds[i].present ? "sond:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        const DataFileSound& s = sounds[i];
        if (!s.present) {
            continue;
        }
        // Name, kind, flags, own file, effects, volume, pitch, group, data index, length.
        c.Label("sond:" + std::to_string(i)).Str(s.name).I32(s.kind).U32(0).Str0(s.file).U32(0);
        // Volume and length come from the sound, while the pitch is fixed at 1.
        c.F32(s.volume).F32(1.0f).I32(s.group).I32(s.dataIndex).F32(s.seconds);
    }
}

void DataFileWriter::AddAudioGroups(const std::vector<DataFileAudioGroup>& groups)
{
    Chunk& c = Add("AGRP");
    c.U32(static_cast<uint32_t>(groups.size()));
    for (size_t i = 0; i < groups.size(); ++i) {
        c.Ref(groups[i].present ? "agrp:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].present) {
            // A group without a file stores a null reference there, but its name is written even
            // when empty.
            c.Label("agrp:" + std::to_string(i)).Str(groups[i].name).Str0(groups[i].file);
        }
    }
}

void DataFileWriter::AddAudioData(const std::vector<std::vector<uint8_t>>& files)
{
    Chunk& c = Add("AUDO");
    c.U32(static_cast<uint32_t>(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        // An empty file stands for a missing one: it gets a null reference and keeps its index.
        c.Ref(files[i].empty() ? std::string() : "audo:" + std::to_string(i));
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].empty()) {
            // The label marks the length word, with the sound's bytes right behind it.
            // DataFile_AudioGroupFile stores its items in the same form.
            c.Align(4).Label("audo:" + std::to_string(i)).U32(static_cast<uint32_t>(files[i].size()));
            c.Bytes(files[i].data(), files[i].size());
        }
    }
}

void DataFileWriter::AddOptions(uint64_t bits, uint32_t windowColour,
                                const std::vector<std::pair<std::string, std::string>>& constants, uint32_t version)
{
    Chunk& c = Add("OPTN");
    // The fixed part is 4 + 4 + 8 + 4 + 4 + 36 = 60 bytes, so the number of constants is at offset
    // 60.
    c.I32(-1).U32(version).U64(bits).U32(0).U32(windowColour).Zeros(36);
    c.U32(static_cast<uint32_t>(constants.size()));
    for (const auto& [name, value] : constants) {
        // Str is used for the value too, so an empty constant refers to a real, empty text and not
        // to null.
        c.Str(name).Str(value);
    }
}

void DataFileWriter::AddLanguages(const std::vector<std::string>& entryNames, const std::vector<DataFileLanguage>& languages)
{
    Chunk& c = Add("LANG");
    c.U32(1).U32(static_cast<uint32_t>(languages.size())).U32(static_cast<uint32_t>(entryNames.size()));
    for (const std::string& name : entryNames) {
        c.Str0(name);
    }
    for (const DataFileLanguage& language : languages) {
        c.Str0(language.name).Str0(language.region);
        // Runs over the entry names, not the language's own texts, because no count is stored per
        // language. With three names and one text two null references are added; texts beyond the
        // third are dropped.
        for (size_t k = 0; k < entryNames.size(); ++k) {
            c.Str0(k < language.texts.size() ? language.texts[k] : std::string());
        }
    }
}

// ---- Scripts, objects, timelines, rooms, tags ----

namespace {

// Bytes before an action record's code index.
constexpr size_t ACTION_CODE_AT = 0x20;

}  // namespace

// Writes a count and a reference to "<prefix>:0", "<prefix>:1" and so on. The caller must set
// those labels afterwards, as a forgotten one silently becomes a null reference.
void DataFileWriter::WriteList(Chunk& chunk, const std::string& prefix, size_t count)
{
    chunk.U32(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        chunk.Ref(prefix + ":" + std::to_string(i));
    }
}

void DataFileWriter::WriteAction(Chunk& chunk, const std::string& label, int32_t codeIndex)
{
    // The 32 bytes ahead of the code index are all zero, so the index is the sole content of an
    // action.
    chunk.Label(label).Zeros(ACTION_CODE_AT).I32(codeIndex);
}

void DataFileWriter::AddScripts(const std::vector<DataFileScript>& scripts)
{
    Chunk& c = Add("SCPT");
    c.U32(static_cast<uint32_t>(scripts.size()));
    for (size_t i = 0; i < scripts.size(); ++i) {
        c.Ref(scripts[i].present ? "scpt:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (scripts[i].present) {
            c.Label("scpt:" + std::to_string(i)).Str(scripts[i].name);
            // The top bit marks a constructor: code index 5 is stored as 0x80000005.
            c.U32(scripts[i].codeIndex | (scripts[i].constructor ? 0x80000000u : 0u));
        }
    }
}

// Writes one object: fixed fields, the physics part its version has, then the events as lists
// within lists. The version must be the one the reader will assume, because nothing in the record
// states it.
void DataFileWriter::WriteObject(Chunk& c, const DataFileObject& o, const std::string& label, uint8_t version)
{
    c.Label(label).Str(o.name).I32(o.sprite).U32(o.visible).U32(o.managed).U32(o.solid).I32(o.depth);
    c.U32(o.persistent).I32(o.parent).I32(o.mask);
    // Below version 6 there is no physics part, so the object's points are not written either.
    if (version >= 6) {
        c.U32(o.usesPhysics).U32(o.sensor).I32(o.shapeKind).F32(o.density).F32(o.restitution).I32(o.group);
        c.F32(o.linearDamping).F32(o.angularDamping).I32(static_cast<int32_t>(o.points.size()));
        // These three fields stand between the number of points and the points themselves, so this
        // block cannot be moved behind the loop.
        if (version >= 9) {
            c.F32(o.friction).U32(o.awake).U32(o.kinematic);
        }
        for (const auto& [x, y] : o.points) {
            c.F32(x).F32(y);
        }
    }
    const std::string events = label + ":types";
    WriteList(c, events, o.events.size());
    // An event type is known by its position in the outer list. A type without events therefore
    // still gets a list, with count 0. A label such as "objt:3:types:2:e:0:a" names the action of
    // the first event of type 2 in object 3.
    for (size_t t = 0; t < o.events.size(); ++t) {
        const std::string type = events + ":" + std::to_string(t);
        c.Label(type);
        WriteList(c, type + ":e", o.events[t].size());
        for (size_t k = 0; k < o.events[t].size(); ++k) {
            const std::string event = type + ":e:" + std::to_string(k);
            // The 1 is the number of actions: each event has a single one, reached by the
            // reference that follows.
            c.Label(event).I32(o.events[t][k].subtype).U32(1).Ref(event + ":a");
            WriteAction(c, event + ":a", o.events[t][k].codeIndex);
        }
    }
}

void DataFileWriter::AddObjects(const std::vector<DataFileObject>& objects, uint8_t byteCodeVersion)
{
    Chunk& c = Add("OBJT");
    c.U32(static_cast<uint32_t>(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i) {
        c.Ref(objects[i].present ? "objt:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].present) {
            WriteObject(c, objects[i], "objt:" + std::to_string(i), byteCodeVersion);
        }
    }
}

void DataFileWriter::AddTimeLines(const std::vector<DataFileTimeLine>& timeLines)
{
    Chunk& c = Add("TMLN");
    c.U32(static_cast<uint32_t>(timeLines.size()));
    for (size_t i = 0; i < timeLines.size(); ++i) {
        c.Ref(timeLines[i].present ? "tmln:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < timeLines.size(); ++i) {
        const DataFileTimeLine& line = timeLines[i];
        if (!line.present) {
            continue;
        }
        const std::string label = "tmln:" + std::to_string(i);
        c.Label(label).Str(line.name).I32(static_cast<int32_t>(line.moments.size()));
        for (size_t k = 0; k < line.moments.size(); ++k) {
            // Each table row is a step and a reference, so WriteList, which writes bare
            // references, does not fit here.
            c.I32(line.moments[k].step).Ref(label + ":m:" + std::to_string(k));
        }
        for (size_t k = 0; k < line.moments.size(); ++k) {
            const std::string moment = label + ":m:" + std::to_string(k);
            // A moment holds one action in the same form as an object event's.
            c.Label(moment).U32(1).Ref(moment + ":a");
            WriteAction(c, moment + ":a", line.moments[k].codeIndex);
        }
    }
}

DataFileField DataFile_Word(int32_t value)
{
    // The cast keeps the bits, so -1 becomes 0xFFFFFFFF.
    return DataFileField{static_cast<uint32_t>(value), ""};
}

// Keeps the float's bit pattern in the word, so 1.0f is stored as 0x3F800000 and not as 1.
DataFileField DataFile_Real(float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    return DataFileField{word, ""};
}

// An empty text makes a field that is written as a zero word, because the writers take a field for
// a text only when it has characters.
DataFileField DataFile_Text(const std::string& text)
{
    return DataFileField{0, text};
}

// Writes the fields one after another with no count or padding, so the caller's list is the
// record's exact layout. Sequences of their own and those inside sprites both go through here.
void DataFileWriter::WriteFields(Chunk& chunk, const std::vector<DataFileField>& fields)
{
    for (const DataFileField& field : fields) {
        if (field.text.empty()) {
            chunk.U32(field.word);
        } else {
            chunk.Str(field.text);
        }
    }
}

void DataFileWriter::AddSequences(const std::vector<std::vector<DataFileField>>& records)
{
    Chunk& c = Add("SEQN");
    c.U32(1).U32(static_cast<uint32_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        // A record without fields stands for an absent sequence.
        c.Ref(records[i].empty() ? std::string() : "seqn:" + std::to_string(i));
    }
    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i].empty()) {
            c.Label("seqn:" + std::to_string(i));
            WriteFields(c, records[i]);
        }
    }
}

void DataFileWriter::AddAnimCurves(const std::vector<DataFileCurve>& curves)
{
    Chunk& c = Add("ACRV");
    c.U32(1).U32(static_cast<uint32_t>(curves.size()));
    for (size_t i = 0; i < curves.size(); ++i) {
        c.Ref(curves[i].present ? "acrv:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < curves.size(); ++i) {
        const DataFileCurve& curve = curves[i];
        if (!curve.present) {
            continue;
        }
        c.Label("acrv:" + std::to_string(i)).Str(curve.name).U32(0).I32(static_cast<int32_t>(curve.channels.size()));
        // Channels and points lie inline with counts but no references, so a reader has to walk
        // them in order. A point takes six floats, 24 bytes.
        for (const DataFileCurveChannel& channel : curve.channels) {
            if (channel.name.empty()) {
                c.U32(0);
            } else {
                c.Str(channel.name);
            }
            c.I32(channel.type).I32(channel.iterations).I32(static_cast<int32_t>(channel.points.size()));
            for (const DataFileCurvePoint& p : channel.points) {
                c.F32(p.x).F32(p.value).F32(p.inDx).F32(p.inDy).F32(p.outDx).F32(p.outDy);
            }
        }
    }
}

void DataFileWriter::AddPaths(const std::vector<DataFilePath>& paths)
{
    Chunk& c = Add("PATH");
    c.U32(static_cast<uint32_t>(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i) {
        c.Ref(paths[i].present ? "path:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        const DataFilePath& p = paths[i];
        if (!p.present) {
            continue;
        }
        c.Label("path:" + std::to_string(i)).Str(p.name).U32(p.kind).U32(p.closed).U32(p.precision);
        // The points follow their count directly, three floats or 12 bytes each.
        c.I32(static_cast<int32_t>(p.points.size()));
        for (const DataFilePathPoint& point : p.points) {
            c.F32(point.x).F32(point.y).F32(point.speed);
        }
    }
}

void DataFileWriter::AddParticleEmitters(const std::vector<DataFileParticleEmitter>& emitters)
{
    Chunk& c = Add("PSEM");
    c.U32(1).U32(static_cast<uint32_t>(emitters.size()));
    for (size_t i = 0; i < emitters.size(); ++i) {
        c.Ref(emitters[i].present ? "psem:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < emitters.size(); ++i) {
        const DataFileParticleEmitter& e = emitters[i];
        if (!e.present) {
            continue;
        }
        // The record has a fixed size of 59 words, 236 bytes, and carries no field tags: the order
        // of these calls is the format. A field added, dropped or moved shifts what follows it.
        c.Label("psem:" + std::to_string(i)).Str0(e.name).U32(e.enabled).I32(e.mode).F32(e.number).U32(e.relative);
        c.F32(e.delayMin).F32(e.delayMax).I32(e.delayUnit).F32(e.intervalMin).F32(e.intervalMax).I32(e.intervalUnit);
        c.I32(e.distribution).I32(e.shape).F32(e.centreX).F32(e.centreY).F32(e.width).F32(e.height).U32(0);
        c.I32(e.sprite).I32(e.particleShape).F32(e.frame).U32(e.animate).U32(e.stretch).U32(e.random);
        c.U32(e.colour[0]).U32(e.colour[1]).U32(e.colour[2]).U32(e.additive).F32(e.lifeMin).F32(e.lifeMax);
        c.F32(e.xscale).F32(e.yscale).F32(e.sizeXMin).F32(e.sizeXMax).F32(e.sizeYMin).F32(e.sizeYMax);
        c.F32(e.sizeXIncr).F32(e.sizeYIncr).F32(e.sizeXWiggle).F32(e.sizeYWiggle);
        c.F32(e.speedMin).F32(e.speedMax).F32(e.speedIncr).F32(e.speedWiggle).F32(e.gravAmount).F32(e.gravDir);
        c.F32(e.dirMin).F32(e.dirMax).F32(e.dirIncr).F32(e.dirWiggle);
        c.F32(e.angMin).F32(e.angMax).F32(e.angIncr).F32(e.angWiggle).U32(e.angRelative);
        c.I32(e.deathType).I32(e.deathNumber).I32(e.stepType).I32(e.stepNumber);
    }
}

void DataFileWriter::AddParticleSystems(const std::vector<DataFileParticleSystem>& systems)
{
    Chunk& c = Add("PSYS");
    c.U32(1).U32(static_cast<uint32_t>(systems.size()));
    for (size_t i = 0; i < systems.size(); ++i) {
        c.Ref(systems[i].present ? "psys:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < systems.size(); ++i) {
        const DataFileParticleSystem& p = systems[i];
        if (!p.present) {
            continue;
        }
        c.Label("psys:" + std::to_string(i)).Str0(p.name).I32(p.xorigin).I32(p.yorigin).I32(p.drawOrder);
        c.U32(p.globalSpace).I32(static_cast<int32_t>(p.emitters.size()));
        // Emitters are listed by index and not by reference, so they are not checked against the
        // emitter chunk here.
        for (const int32_t emitter : p.emitters) {
            c.I32(emitter);
        }
    }
}

// Writes the fixed room header first, then the lists it refers to. The references for newer parts
// have their word in every version and are null in older ones, so the header keeps its size and
// the gravity values stay in place.
void DataFileWriter::WriteRoom(Chunk& c, const DataFileRoom& r, const std::string& label)
{
    c.Label(label).Str(r.name).Str(r.caption).I32(r.width).I32(r.height).I32(r.speed).U32(r.persistent);
    // Flags and version share one word, 16 bits each.
    c.U32(0).U32(0).I32(r.creationCode).U16(r.flags).I16(r.version);
    c.Ref(label + ":bg").Ref(label + ":views").Ref(label + ":inst").Ref(label + ":tiles");
    c.Ref(r.version >= 4 ? label + ":order" : std::string());
    c.U32(r.physics).Zeros(16).F32(r.gravityX).F32(r.gravityY).F32(r.pixelsToMetres);
    c.Ref(r.version >= 2 ? label + ":layers" : std::string());
    c.Ref(r.version >= 3 ? label + ":sequences" : std::string());
    // Each background is a null reference, so the count is all that matters. The 64-bit factor
    // keeps a large count from overflowing in 32 bits.
    c.Label(label + ":bg").U32(r.backgroundCount).Zeros(4ull * r.backgroundCount);
    c.Label(label + ":views");
    WriteList(c, label + ":view", r.views.size());
    for (size_t k = 0; k < r.views.size(); ++k) {
        c.Label(label + ":view:" + std::to_string(k));
        for (uint32_t word : r.views[k]) {
            c.U32(word);
        }
    }
    c.Label(label + ":inst");
    WriteList(c, label + ":i", r.instances.size());
    for (size_t k = 0; k < r.instances.size(); ++k) {
        const DataFileRoomInstance& i = r.instances[k];
        // An instance takes twelve words, 48 bytes. Its creation code and pre-creation code are
        // apart, one after the id and the other at the end.
        c.Label(label + ":i:" + std::to_string(k)).I32(i.x).I32(i.y).I32(i.objectIndex).I32(i.id).I32(i.creationCode);
        c.F32(i.scaleX).F32(i.scaleY).F32(i.imageSpeed).I32(i.imageIndex).U32(i.colour).F32(i.angle).I32(i.preCreationCode);
    }
    c.Label(label + ":tiles").U32(r.tileCount).Zeros(4ull * r.tileCount);
    if (r.version >= 4) {
        c.Label(label + ":order").U32(static_cast<uint32_t>(r.creationOrder.size()));
        for (int32_t id : r.creationOrder) {
            c.I32(id);
        }
    }
    c.Label(label + ":layers");
    // Layers and sequences are written whatever the version, but only versions from 2 and 3 on
    // refer to them.
    WriteList(c, label + ":layer", r.layers.size());
    for (size_t k = 0; k < r.layers.size(); ++k) {
        WriteLayer(c, r.layers[k], label + ":layer:" + std::to_string(k));
    }
    c.Label(label + ":sequences");
    WriteList(c, label + ":sequence", r.sequences.size());
    for (size_t k = 0; k < r.sequences.size(); ++k) {
        // Each sequence has a record of a single word behind its reference.
        c.Label(label + ":sequence:" + std::to_string(k)).I32(r.sequences[k]);
    }
}

// Writes the fields common to layers and then the part that belongs to the type. The properties
// lie between the two with no reference to what follows, so a reader must get through them to find
// it.
void DataFileWriter::WriteLayer(Chunk& c, const DataFileLayer& layer, const std::string& label)
{
    c.Label(label).Str0(layer.name).I32(layer.id).I32(layer.type).I32(layer.depth);
    c.F32(layer.x).F32(layer.y).F32(layer.hspeed).F32(layer.vspeed).U32(layer.visible).U32(layer.effectEnabled);
    c.Str0(layer.effectType).U32(static_cast<uint32_t>(layer.properties.size()));
    for (const DataFileLayerProperty& property : layer.properties) {
        c.I32(property.kind).Str0(property.name).Str0(property.value);
    }
    // A type outside 1 to 4 has nothing after its properties.
    switch (layer.type) {
    case 1:
        for (uint32_t word : layer.background) {
            c.U32(word);
        }
        break;
    case 2:
        c.U32(static_cast<uint32_t>(layer.instanceIds.size()));
        for (int32_t id : layer.instanceIds) {
            c.I32(id);
        }
        break;
    case 3:
        // All the list references come first, and an empty list gets a null one in place of a list
        // with count 0.
        for (size_t list = 0; list < layer.assets.size(); ++list) {
            c.Ref(layer.assets[list].empty() ? std::string() : label + ":a" + std::to_string(list));
        }
        for (size_t list = 0; list < layer.assets.size(); ++list) {
            if (layer.assets[list].empty()) {
                continue;
            }
            const std::string name = label + ":a" + std::to_string(list);
            c.Label(name);
            WriteList(c, name, layer.assets[list].size());
            for (size_t k = 0; k < layer.assets[list].size(); ++k) {
                const DataFileLayerAsset& asset = layer.assets[list][k];
                c.Label(name + ":" + std::to_string(k));
                // Records in the first list carry no name.
                if (list != 0) {
                    c.Str0(asset.name);
                }
                for (size_t w = 0; w < asset.words.size(); ++w) {
                    // textAt picks one word to be replaced by a text reference: three words with
                    // textAt 1 give word, text, word. The value in words at that place is ignored,
                    // and a textAt outside the list leaves the text out.
                    if (static_cast<int32_t>(w) == asset.textAt) {
                        c.Str0(asset.text);
                    } else {
                        c.U32(asset.words[w]);
                    }
                }
            }
        }
        break;
    case 4:
        c.I32(layer.tileset).I32(layer.tilemapWidth).I32(layer.tilemapHeight);
        // The cells are bytes already laid out by the caller, and their number is not compared
        // with the width and height. The padding puts the next record on a word boundary.
        c.Bytes(layer.cells.data(), layer.cells.size());
        c.Align(4);
        break;
    default:
        break;
    }
}

void DataFileWriter::AddRooms(const std::vector<DataFileRoom>& rooms)
{
    Chunk& c = Add("ROOM");
    c.U32(static_cast<uint32_t>(rooms.size()));
    for (size_t i = 0; i < rooms.size(); ++i) {
        c.Ref(rooms[i].present ? "room:" + std::to_string(i) : std::string());
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (rooms[i].present) {
            WriteRoom(c, rooms[i], "room:" + std::to_string(i));
        }
    }
}

void DataFileWriter::AddTags(const std::vector<std::string>& tags, const std::vector<DataFileTagAsset>& assets, uint32_t version)
{
    Chunk& c = Add("TAGS");
    c.U32(version).U32(static_cast<uint32_t>(tags.size()));
    for (const std::string& tag : tags) {
        c.Str(tag);
    }
    c.U32(static_cast<uint32_t>(assets.size()));
    for (size_t i = 0; i < assets.size(); ++i) {
        c.Ref("tags:" + std::to_string(i));
    }
    for (size_t i = 0; i < assets.size(); ++i) {
        c.Label("tags:" + std::to_string(i)).U32(assets[i].key).U32(static_cast<uint32_t>(assets[i].tags.size()));
        for (const std::string& tag : assets[i].tags) {
            // The same text as in the tag list above yields the same offset, since equal texts are
            // interned once.
            c.Str(tag);
        }
    }
}

// ---- Layout ----

std::vector<uint8_t> DataFileWriter::Finish(std::string_view outerTag)
{
    // Builds the image in two passes. The first places the chunks and turns labels into image
    // offsets; the second fills in the words left at zero, which may point forward. Texts come
    // before both, because the string chunk's size moves everything behind it.
    bool placed = false;
    for (auto& chunk : m_chunks) {
        placed = placed || chunk->m_isStrings;
    }
    // The string chunk goes last unless AddStrings gave it a place. Without texts and without that
    // call there is none.
    if (!placed && !m_strings.empty()) {
        AddStrings();
    }
    // Texts interned while writing STRG itself cannot appear, so the list is final here.
    for (auto& chunk : m_chunks) {
        if (chunk->m_isStrings) {
            // Emptied first so that another Finish does not append the list a second time.
            chunk->m_bytes.clear();
            chunk->m_fixes.clear();
            chunk->m_labels.clear();
            WriteStrings(*chunk);
        }
    }
    std::vector<uint8_t> image;
    image.resize(CHUNK_HEADER_SIZE, 0);
    // A tag shorter than four characters leaves zero bytes here, unlike chunk tags, which are
    // padded with spaces.
    std::memcpy(image.data(), outerTag.data(), std::min<size_t>(4, outerTag.size()));
    std::vector<size_t> payloadAt;
    m_labelOffsets.clear();
    for (auto& chunk : m_chunks) {
        Append(image, chunk->m_tag.data(), 4);
        image.resize(image.size() + 4, 0);
        // The length leaves out the eight header bytes. An override changes this word alone.
        Put32(image, image.size() - 4,
              chunk->m_rawLength ? chunk->m_lengthOverride : static_cast<uint32_t>(chunk->m_bytes.size()));
        // Fix positions count from the start of their chunk, so the second pass needs each
        // payload's place.
        payloadAt.push_back(image.size());
        for (const auto& [label, at] : chunk->m_labels) {
            // The first payload starts at 16, behind two headers of eight bytes, so a label at its
            // byte 12 gets offset 28.
            m_labelOffsets[label] = static_cast<uint32_t>(image.size() + at);
        }
        Append(image, chunk->m_bytes.data(), chunk->m_bytes.size());
    }
    // The outer length can be written only now that the image has its final size, and it too
    // leaves out its own header.
    Put32(image, 4, static_cast<uint32_t>(image.size() - CHUNK_HEADER_SIZE));
    m_stringOffsets.clear();
    for (size_t i = 0; i < m_strings.size(); ++i) {
        // StringOffset reads this table, so it must be filled before the fixes below.
        m_stringOffsets.push_back(LabelOffset("strg:" + std::to_string(i)));
    }
    for (size_t c = 0; c < m_chunks.size(); ++c) {
        for (const Chunk::Fix& fix : m_chunks[c]->m_fixes) {
            const size_t at = payloadAt[c] + fix.at;
            switch (fix.kind) {
            case Chunk::FixKind::String:
                Put32(image, at, StringOffset(fix.key));
                break;
            case Chunk::FixKind::Label:
                Put32(image, at, LabelOffset(fix.key));
                break;
            case Chunk::FixKind::RelLabel:
                // The word's own place is subtracted, which gives the distance RelRef promises.
                Put32(image, at, LabelOffset(fix.key) - static_cast<uint32_t>(at));
                break;
            }
        }
    }
    PatchChains(image);
    return image;
}

// Returns the place found by the latest Finish, or 0 when the label is unknown. References rely on
// that 0 to come out as null.
uint32_t DataFileWriter::LabelOffset(const std::string& label) const
{
    auto found = m_labelOffsets.find(label);
    return found != m_labelOffsets.end() ? found->second : 0;
}

uint32_t DataFileWriter::StringOffset(std::string_view text) const
{
    auto found = m_stringIndex.find(text);
    // The second test covers a text interned since the last Finish, which has an index but no
    // place yet.
    if (found == m_stringIndex.end() || found->second >= m_stringOffsets.size()) {
        return 0;
    }
    // Skips the length word: an entry at 200 has its characters at 204.
    return m_stringOffsets[found->second] + 4;
}

// ---- Debug-symbol file ----

void DebugFileWriter::SetCode(std::vector<std::string> sources, std::vector<DebugFileLines> lines)
{
    m_sources = std::move(sources);
    m_lines = std::move(lines);
}

void DebugFileWriter::SetInstanceNames(std::vector<std::string> names)
{
    m_instanceNames = std::move(names);
}

// Builds the debug file from a DataFileWriter. It uses raw labels and references alone, so nothing
// is interned, Finish adds no string chunk and the texts stay in the TEXT chunk.
std::vector<uint8_t> DebugFileWriter::Finish()
{
    // The same container; the texts live in a raw chunk of their own.
    DataFileWriter writer;
    DataFileWriter::Chunk& dbgi = writer.Add("DBGI");
    dbgi.U32(static_cast<uint32_t>(m_lines.size()));
    std::vector<size_t> tables;
    for (size_t k = 0; k < m_lines.size(); ++k) {
        // Code entries are mapped to the line tables that exist. If the first and third of three
        // entries have lines, the words are 0, -1, 1 and two tables follow.
        if (m_lines[k].words.empty()) {
            dbgi.I32(-1);
        } else {
            dbgi.I32(static_cast<int32_t>(tables.size()));
            tables.push_back(k);
        }
    }
    dbgi.U32(static_cast<uint32_t>(tables.size()));
    for (size_t k : tables) {
        // The labels use the entry's number and not the table's, here and in the loop below.
        dbgi.Ref("lines:" + std::to_string(k));
    }
    for (size_t k : tables) {
        dbgi.Label("lines:" + std::to_string(k)).U32(static_cast<uint32_t>(m_lines[k].words.size()));
        for (uint32_t word : m_lines[k].words) {
            dbgi.U32(word);
        }
    }
    DataFileWriter::Chunk& scpt = writer.Add("SCPT");
    scpt.U32(static_cast<uint32_t>(m_sources.size()));
    for (size_t k = 0; k < m_sources.size(); ++k) {
        scpt.Ref("src:" + std::to_string(k));
    }
    for (size_t k = 0; k < m_sources.size(); ++k) {
        // Each reference in the table leads to a record of one word, and that word leads to the
        // text. An empty source has a null in its record.
        scpt.Label("src:" + std::to_string(k)).Ref(m_sources[k].empty() ? std::string() : "srctext:" + std::to_string(k));
    }
    DataFileWriter::Chunk& inst = writer.Add("INST");
    inst.U32(static_cast<uint32_t>(m_instanceNames.size()));
    for (size_t k = 0; k < m_instanceNames.size(); ++k) {
        inst.Ref("inst:" + std::to_string(k));
    }
    for (size_t k = 0; k < m_instanceNames.size(); ++k) {
        // Names take the same two steps, but an empty name still gets a text of its own.
        inst.Label("inst:" + std::to_string(k)).Ref("insttext:" + std::to_string(k));
    }
    DataFileWriter::Chunk& texts = writer.Add("TEXT");
    for (size_t k = 0; k < m_sources.size(); ++k) {
        if (!m_sources[k].empty()) {
            texts.Label("srctext:" + std::to_string(k)).Text(m_sources[k]);
        }
    }
    for (size_t k = 0; k < m_instanceNames.size(); ++k) {
        texts.Label("insttext:" + std::to_string(k)).Text(m_instanceNames[k]);
    }
    texts.Align(4);
    return writer.Finish("DBUG");
}

// ---- Image helpers ----

namespace {

// Appends the lowest bytes of the value, low byte first, and drops the rest: 0x12345678 with 2
// bytes gives 78 56.
void AppendLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void AppendText(std::vector<uint8_t>& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::vector<uint8_t> DataFile_WaveFile(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate)
{
    constexpr uint16_t kPcm = 1;
    constexpr uint16_t kSampleBytes = 2;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * kSampleBytes);
    std::vector<uint8_t> out;
    AppendText(out, "RIFF");
    // The RIFF size leaves out its own eight bytes: 4 for "WAVE", 24 for the format chunk and 8
    // plus the data. Four samples make 8 data bytes, so 44 is stored and the file has 52 bytes.
    AppendLe(out, 4 + (8 + 16) + (8 + dataBytes), 4);
    AppendText(out, "WAVEfmt ");
    AppendLe(out, 16, 4);
    AppendLe(out, kPcm, 2);
    AppendLe(out, channels, 2);
    AppendLe(out, rate, 4);
    // Bytes per second: 44100 in stereo gives 44100 * 2 * 2 = 176400. The next field is the size
    // of one sample for all channels together.
    AppendLe(out, rate * channels * kSampleBytes, 4);
    AppendLe(out, channels * kSampleBytes, 2);
    AppendLe(out, 8 * kSampleBytes, 2);
    AppendText(out, "data");
    AppendLe(out, dataBytes, 4);
    // The samples go out as given, so for several channels the caller interleaves them. Two bytes
    // each make an even length, and RIFF needs no padding byte.
    for (int16_t sample : samples) {
        AppendLe(out, static_cast<uint16_t>(sample), 2);
    }
    return out;
}

std::vector<uint8_t> DataFile_AudioGroupFile(const std::vector<std::vector<uint8_t>>& files)
{
    constexpr uint32_t kHeaderBytes = 16;
    // Both headers are reserved here and filled in at the end, when the sizes are known.
    std::vector<uint8_t> out(kHeaderBytes, 0);
    AppendLe(out, static_cast<uint32_t>(files.size()), 4);
    const size_t table = out.size();
    out.resize(table + 4 * files.size(), 0);
    for (size_t k = 0; k < files.size(); ++k) {
        if (files[k].empty()) {
            continue;
        }
        // Rounds up to a multiple of four: 29 becomes 32. With two files the table ends at 28, so
        // the first one starts there. An empty file is skipped above and keeps 0 in the table.
        out.resize((out.size() + 3) & ~size_t(3), 0);
        DataFile_WriteU32(out, table + 4 * k, static_cast<uint32_t>(out.size()));
        AppendLe(out, static_cast<uint32_t>(files[k].size()), 4);
        out.insert(out.end(), files[k].begin(), files[k].end());
    }
    std::memcpy(out.data(), "FORM", 4);
    // Leaves out the outer header's 8 bytes; the AUDO length further down leaves out both headers,
    // 16 bytes.
    DataFile_WriteU32(out, 4, static_cast<uint32_t>(out.size() - 8));
    std::memcpy(out.data() + 8, "AUDO", 4);
    DataFile_WriteU32(out, 12, static_cast<uint32_t>(out.size() - kHeaderBytes));
    return out;
}

// A read that would pass the end gives 0 and does not fail, so a result of 0 can also mean a wrong
// place.
uint32_t DataFile_ReadU32(const std::vector<uint8_t>& image, size_t at)
{
    return at + 4 <= image.size() ? Get32(image, at) : 0;
}

// A write that would pass the end is dropped, and the image does not grow.
void DataFile_WriteU32(std::vector<uint8_t>& image, size_t at, uint32_t value)
{
    if (at + 4 <= image.size()) {
        Put32(image, at, value);
    }
}

// Returns the offset of the chunk's header, so the length is 4 and the payload 8 bytes further on.
// 0 can mean "not found" because the first chunk starts at 8. The tag must have at least four
// characters, as four are compared.
uint32_t DataFile_FindChunk(const std::vector<uint8_t>& image, std::string_view tag)
{
    size_t at = CHUNK_HEADER_SIZE;
    while (at + CHUNK_HEADER_SIZE <= image.size()) {
        if (std::memcmp(image.data() + at, tag.data(), 4) == 0) {
            return static_cast<uint32_t>(at);
        }
        // Steps by the length in the header, so the walk is as good as the stored lengths.
        at += CHUNK_HEADER_SIZE + Get32(image, at + 4);
    }
    return 0;
}

bool DataFile_Save(const std::vector<uint8_t>& image, const std::string& path)
{
    // Binary mode matters on Windows, where text mode would turn each byte 0x0A into two. A file
    // that cannot be opened makes the result false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

std::vector<uint32_t> DataFile_SkeletonPayload(const std::string& json, const std::string& atlas,
                                               const std::vector<std::array<uint32_t, 2>>& pages)
{
    constexpr uint32_t kFormat = 2;
    std::vector<uint8_t> bytes(json.size() + atlas.size());
    // The two texts are scrambled one by one, each from its own start, and end up next to each
    // other without a closing zero; their lengths are stored in the leading words.
    SkeletonText_Scramble(reinterpret_cast<const uint8_t*>(json.data()), static_cast<uint32_t>(json.size()),
                          bytes.data());
    SkeletonText_Scramble(reinterpret_cast<const uint8_t*>(atlas.data()), static_cast<uint32_t>(atlas.size()),
                          bytes.data() + json.size());
    for (const auto& page : pages) {
        // Each page takes twelve bytes: its two words and a zero.
        for (uint32_t word : {page[0], page[1], 0u}) {
            for (int i = 0; i < 4; ++i) {
                bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
            }
        }
    }
    // Rounded up so that the bytes split into whole words. Texts of 10 and 5 bytes and one page
    // make 27 bytes, padded to 28: seven words behind the six leading ones.
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    // No page entries; format, an unread word, both text lengths and the page count, then the bytes.
    std::vector<uint32_t> words = {0, kFormat, 0, static_cast<uint32_t>(json.size()),
                                   static_cast<uint32_t>(atlas.size()), static_cast<uint32_t>(pages.size())};
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t word = 0;
        // The bytes are regrouped as words because WriteSprite takes its payload as words. Written
        // low byte first, they come out in their original order on a little-endian host.
        std::memcpy(&word, bytes.data() + i, 4);
        words.push_back(word);
    }
    return words;
}
