// The four ds_map_secure_ built-ins: protected maps saved to and loaded from files and buffers.
#include "Files/DS/Builtins/DsBuiltins.h"

#include <cstring>
#include <string>

#include "Files/Base/LoadSave.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsSecureMap.h"
#include "Platform/MemoryManager.h"

BUILTIN_FUNCTION(F_DsMapSecureSave)
{
    BuiltinArguments<2> a(argc, args);
    // Set before anything can fail and not changed afterwards, so the script gets 0 on each path,
    // a completed save included.
    Script_ReturnReal(result, 0.0);
    int32_t index = -1;
    if (DS_Arg<CDS_Map>(a.v, 0, DS_KIND_MAP, &index) == nullptr) {
        return;
    }
    // Read before the text is encoded, so a refused name argument comes up while there is no
    // allocation to release.
    const char* name = KVGetString(a.v, 1);
    char* text = DS_SecureEncodeMap(index);
    if (text == nullptr) {
        // Nothing is written: the file keeps what it held.
        VM_Error("ds_map_secure_save : value nested too deep");
        return;
    }
    // The length comes from strlen, so the terminating zero is not part of the file.
    LoadSave_WriteSaveFile(name, text, static_cast<uint32_t>(std::strlen(text)));
    // The encoded text belongs to this function and is released once it has been written.
    MEMORY_FREE(text);
}

BUILTIN_FUNCTION(F_DsMapSecureLoad)
{
    BuiltinArguments<1> a(argc, args);
    // A reference with index -1 names no map. It is the result if the file cannot be read.
    RValue ref = DS_MakeRef(DS_KIND_MAP, -1);
    RValue_Set(&result, &ref);
    uint32_t size = 0;
    void* bytes = LoadSave_ReadSaveFile(KVGetString(a.v, 0), &size);
    if (bytes == nullptr) {
        return;
    }
    ref = DS_MakeRef(DS_KIND_MAP, DS_SecureDecodeMap(static_cast<const uint8_t*>(bytes), size));
    RValue_Set(&result, &ref);
    // Freed only after decoding, which reads these bytes directly.
    MEMORY_FREE(bytes);
}

BUILTIN_FUNCTION(F_DsMapSecureLoadBuffer)
{
    BuiltinArguments<1> a(argc, args);
    RValue ref = DS_MakeRef(DS_KIND_MAP, -1);
    RValue_Set(&result, &ref);
    IBuffer* buffer = Buffer_Get(KVGetRefUnbounded(a.v, 0, kRefBuffer, nullptr, false, false));
    if (buffer == nullptr) {
        return;
    }
    // The header, then the rest from the buffer's position (a wrap buffer continues from its start).
    const uint32_t size = static_cast<uint32_t>(buffer->size);
    // Both reads together ask for at most size + 1 bytes, which fits. With a tag length of 4 and a
    // size of 10, for example, they ask for 4 and then 7, so 11 of the 14 bytes.
    std::string bytes(static_cast<size_t>(DS_MACHINE_TAG_LENGTH) + size, '\0');
    uint32_t read = buffer->ReadRaw(bytes.data(), 1, DS_MACHINE_TAG_LENGTH);
    // True when size is at least the tag length. Without this test the unsigned subtraction below
    // would wrap for a smaller buffer.
    if (size > static_cast<uint32_t>(DS_MACHINE_TAG_LENGTH) - 1) {
        // Written right behind what the first read delivered, so a short first read leaves no gap.
        read += buffer->ReadRaw(bytes.data() + read, 1, static_cast<int>(size - DS_MACHINE_TAG_LENGTH + 1));
    }
    // Passes the number of bytes read, not the string's length, so the zero filling at the end is
    // not decoded.
    ref = DS_MakeRef(DS_KIND_MAP, DS_SecureDecodeMap(reinterpret_cast<const uint8_t*>(bytes.data()), read));
    RValue_Set(&result, &ref);
}

BUILTIN_FUNCTION(F_DsMapSecureSaveBuffer)
{
    BuiltinArguments<2> a(argc, args);
    int32_t index = -1;
    if (DS_Arg<CDS_Map>(a.v, 0, DS_KIND_MAP, &index) == nullptr) {
        return;
    }
    // Read before encoding, so a refused index argument comes up before any text is allocated.
    const int32_t bufferIndex = KVGetInt32(a.v, 1);
    char* text = DS_SecureEncodeMap(index);
    if (text == nullptr) {
        // Nothing is written: the buffer keeps its bytes and its position.
        Script_ReturnReal(result, -1.0);
        VM_Error("ds_map_secure_save_buffer : value nested too deep");
        return;
    }
    ScopedRValue value;
    // The text is freed on the next line, so the value relies on holding its own copy; the scope
    // releases that copy on return.
    RValue_SetString(&value.value, text);
    MEMORY_FREE(text);
    // The script gets whatever status the buffer write returns.
    Script_ReturnReal(result, Buffer_WriteByIndex(bufferIndex, BUFFER_TYPE_TEXT, &value.value));
}
