// The file family of built-ins: text and binary files, directories, the file system, INI files, HTTP, JSON and zip archives.
#include "Files/Builtins/FileFamily.h"

#include "Files/Base/IniFile.h"
#include "Files/Builtins/BinaryFileBuiltins.h"
#include "Files/Builtins/FileSystemBuiltins.h"
#include "Files/Builtins/FilenameBuiltins.h"
#include "Files/Builtins/HttpBuiltins.h"
#include "Files/Builtins/JsonBuiltins.h"
#include "Files/Builtins/LaunchBuiltins.h"
#include "Files/Builtins/TextFileBuiltins.h"
#include "Files/Builtins/ZipExtract.h"
#include "Files/Builtins/ZipSave.h"
#include "Files/Code/Script.h"
#include "Files/IO/FileHandleTable.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// State shared by the ini_ built-ins. At most one INI is open at a time and a null pointer means
// none is, so scripts pass no handle and opening another INI replaces the current one.
struct FileFamilyState {
    // The one INI the ini_ built-ins work on (CurrentIni), or none.
    std::unique_ptr<IniFile> currentIni;
};

FileFamilyState g_FileFamily;

// The closing INI's text; it is written to its file when it changed and has a name.
std::string CloseCurrentIni()
{
    // With no INI open the answer is an empty text and no error, so ini_close and the opening
    // built-ins can call this at any time.
    if (g_FileFamily.currentIni == nullptr) {
        return std::string();
    }
    // The text has to be taken before reset(), which destroys the IniFile it comes from.
    std::string text = g_FileFamily.currentIni->Serialise();
    g_FileFamily.currentIni.reset();
    return text;
}

// Raises the caller's message when no INI is open and then returns null. Callers still have to
// test the pointer, since control can come back here after the error has been raised.
IniFile* IniOrError(const char* message)
{
    if (g_FileFamily.currentIni == nullptr) {
        VM_ErrorText(message);
    }
    return g_FileFamily.currentIni.get();
}

IniFile* IniForReading()
{
    return IniOrError("Trying to read from undefined INI file");
}

// Argument i as text, the empty text past the arguments given.
const char* Text(int argc, RValue* args, int i)
{
    return i < argc ? KVGetString(args, i) : "";
}

// The longest number at the start of a text after its white space; 0 when none.
double LeadingNumber(const char* text)
{
    // Text after the number is ignored and never reported: "12.5px" gives 12.5 and "abc" gives 0.
    return std::strtod(text, nullptr);
}

BUILTIN_FUNCTION(F_IniOpen)
{
    const char* name = argc > 0 ? KVGetStringOrNull(args, 0) : nullptr;
    // A missing or empty name returns before the close below, so the INI that was open stays open.
    if (name == nullptr || *name == 0) {
        return;
    }
    // The old INI is closed before the new one is built. When a script reopens the same file, its
    // earlier changes are then written before the file is read again.
    CloseCurrentIni();
    g_FileFamily.currentIni = std::make_unique<IniFile>(name, true, false);
}

BUILTIN_FUNCTION(F_IniOpenFromString)
{
    // Unlike ini_open, this closes the current INI whatever the argument is; with no text given,
    // the script ends up with an empty INI.
    CloseCurrentIni();
    const char* text = argc > 0 ? KVGetStringOrNull(args, 0) : nullptr;
    // Built without a file name, so closing it writes no file. The script gets its changes back as
    // the text that ini_close returns.
    g_FileFamily.currentIni = std::make_unique<IniFile>();
    // The length falls to 0 for a null text because strlen must not be given a null pointer.
    g_FileFamily.currentIni->ParseText(text, text != nullptr ? std::strlen(text) : 0);
}

BUILTIN_FUNCTION(F_IniClose)
{
    // The temporary string lives until the end of this statement, so the pointer from c_str()
    // stays valid during the call.
    Script_ReturnString(result, CloseCurrentIni().c_str());
}

BUILTIN_FUNCTION(F_IniReadString)
{
    IniFile* ini = IniForReading();
    if (ini == nullptr) {
        return;
    }
    const IniKey* key = ini->GetValue(Text(argc, args, 0), Text(argc, args, 1));
    // The third argument is used only when the key is missing. A key that exists with an empty
    // value returns that empty value.
    Script_ReturnString(result, key != nullptr ? key->value.c_str() : Text(argc, args, 2));
}

BUILTIN_FUNCTION(F_IniReadReal)
{
    IniFile* ini = IniForReading();
    if (ini == nullptr) {
        return;
    }
    const IniKey* key = ini->GetValue(Text(argc, args, 0), Text(argc, args, 1));
    // A key that exists wins over the default even when its text is no number: with the value
    // "abc" and a default of 5 the answer is 0, not 5. The default is read only when the key is
    // missing, and is 0 when not given.
    Script_ReturnReal(result, key != nullptr ? LeadingNumber(key->value.c_str()) : argc > 2 ? KVGetReal(args, 2) : 0.0);
}

BUILTIN_FUNCTION(F_IniWriteString)
{
    IniFile* ini = IniOrError("Trying to write to undefined INI file");
    if (ini != nullptr) {
        // Changes the INI held in memory; the file is written when the INI is closed. A missing
        // third argument stores the empty text.
        ini->SetValue(Text(argc, args, 0), Text(argc, args, 1), Text(argc, args, 2));
    }
}

BUILTIN_FUNCTION(F_IniWriteReal)
{
    IniFile* ini = IniOrError("Trying to write to undefined INI file");
    if (ini == nullptr) {
        return;
    }
    const double value = argc > 2 ? KVGetReal(args, 2) : 0.0;
    // "%f" of a large value runs to hundreds of digits: the text is sized from the value.
    const int length = std::snprintf(nullptr, 0, "%f", value);
    // One more character is reserved for the terminator that snprintf writes. For 0.5 the text
    // "0.500000" has 8 characters, so the buffer gets 9. A negative length, which means that
    // formatting failed, gives a buffer of 1.
    std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    // Uses the same format and value as the measuring call, or the measured size would not fit.
    // "%f" keeps six decimals, so 0.0000001 is stored as "0.000000".
    std::snprintf(text.data(), text.size(), "%f", value);
    // Drops the terminator again, so the string's size matches its text; after a failed
    // measurement the text is empty.
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    ini->SetValue(Text(argc, args, 0), Text(argc, args, 1), text.c_str());
}

BUILTIN_FUNCTION(F_IniKeyExists)
{
    IniFile* ini = IniForReading();
    if (ini != nullptr) {
        // The pointer is tested, not the text, so a key with an empty value counts as existing.
        Script_ReturnReal(result, ini->GetValue(Text(argc, args, 0), Text(argc, args, 1)) != nullptr ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_IniSectionExists)
{
    IniFile* ini = IniForReading();
    if (ini != nullptr) {
        // A section counts as existing once FindSection finds it, whether or not it holds any
        // keys.
        Script_ReturnReal(result, ini->FindSection(Text(argc, args, 0)) != nullptr ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_IniKeyDelete)
{
    IniFile* ini = IniOrError("Trying to change undefined INI file");
    if (ini != nullptr) {
        ini->DeleteKey(Text(argc, args, 0), Text(argc, args, 1));
    }
}

BUILTIN_FUNCTION(F_IniSectionDelete)
{
    IniFile* ini = IniOrError("Trying to change undefined INI file");
    if (ini != nullptr) {
        ini->DeleteSection(Text(argc, args, 0));
    }
}

// The family in registration order: indices are consecutive in this order.
constexpr BuiltinEntry kFileBuiltins[] = {
    {"file_bin_open", &F_FileBinOpen, 2},
    {"file_bin_rewrite", &F_FileBinRewrite, 1},
    {"file_bin_close", &F_FileBinClose, 1},
    {"file_bin_position", &F_FileBinPosition, 1},
    {"file_bin_size", &F_FileBinSize, 1},
    {"file_bin_seek", &F_FileBinSeek, 2},
    {"file_bin_read_byte", &F_FileBinReadByte, 1},
    {"file_bin_write_byte", &F_FileBinWriteByte, 2},
    {"file_text_open_read", &F_FileTextOpenRead, 1},
    {"file_text_open_write", &F_FileTextOpenWrite, 1},
    {"file_text_open_append", &F_FileTextOpenAppend, 1},
    {"file_text_open_from_string", &F_FileTextOpenFromString, 1},
    {"file_text_close", &F_FileTextClose, 1},
    {"file_text_read_string", &F_FileTextReadString, 1},
    {"file_text_read_real", &F_FileTextReadReal, 1},
    {"file_text_readln", &F_FileTextReadln, 1},
    {"file_text_eof", &F_FileTextEof, 1},
    {"file_text_eoln", &F_FileTextEoln, 1},
    {"file_text_write_string", &F_FileTextWriteString, 2},
    {"file_text_write_real", &F_FileTextWriteReal, 2},
    {"file_text_writeln", &F_FileTextWriteln, 1},
    {"file_exists", &F_FileExists, 1},
    {"file_delete", &F_FileDelete, 1},
    {"file_rename", &F_FileRename, 2},
    {"file_copy", &F_FileCopy, 2},
    {"directory_exists", &F_DirectoryExists, 1},
    {"directory_create", &F_DirectoryCreate, 1},
    {"directory_destroy", &F_DirectoryDestroy, 1},
    {"file_find_first", &F_FileFindFirst, 2},
    {"file_find_next", &F_FileFindNext, 0},
    {"file_find_close", &F_FileFindClose, 0},
    {"file_attributes", &F_FileAttributes, 2},
    {"filename_name", &F_FilenameName, 1},
    {"filename_ext", &F_FilenameExt, 1},
    {"filename_drive", &F_FilenameDrive, 1},
    {"filename_dir", &F_FilenameDir, 1},
    {"filename_path", &F_FilenamePath, 1},
    {"filename_change_ext", &F_FilenameChangeExt, 2},
    {"parameter_count", &F_ParameterCount, 0},
    {"parameter_string", &F_ParameterString, 1},
    {"environment_get_variable", &F_EnvironmentGetVariable, 1},
    {"ini_open", &F_IniOpen, 1},
    {"ini_open_from_string", &F_IniOpenFromString, 1},
    {"ini_close", &F_IniClose, 0},
    {"ini_read_string", &F_IniReadString, 3},
    {"ini_read_real", &F_IniReadReal, 3},
    {"ini_write_string", &F_IniWriteString, 3},
    {"ini_write_real", &F_IniWriteReal, 3},
    {"ini_key_exists", &F_IniKeyExists, 2},
    {"ini_section_exists", &F_IniSectionExists, 1},
    {"ini_key_delete", &F_IniKeyDelete, 2},
    {"ini_section_delete", &F_IniSectionDelete, 1},
    {"http_get", &F_HttpGet, 1},
    {"http_get_file", &F_HttpGetFile, 2},
    {"http_post_string", &F_HttpPostString, 2},
    {"http_request", &F_HttpRequest, 4},
    {"http_set_connect_timeout", &F_HttpSetConnectTimeout, 1},
    {"http_get_connect_timeout", &F_HttpGetConnectTimeout, 0},
    {"http_get_request_crossorigin", &F_HttpGetRequestCrossorigin, 0},
    {"http_set_request_crossorigin", &F_HttpSetRequestCrossorigin, 1},
    {"json_encode", &F_JsonEncode, -1},
    {"json_decode", &F_JsonDecode, 1},
    {"json_stringify", &F_JsonStringify, -1},
    {"json_parse", &F_JsonParse, 1},
    {"zip_unzip", &F_ZipUnzip, 2},
    {"zip_unzip_async", &F_ZipUnzipAsync, 2},
    {"zip_create", &F_ZipCreate, -1},
    {"zip_add_file", &F_ZipAddFile, 3},
    {"zip_save", &F_ZipSave, 2},
    {"load_csv", &F_LoadCsv, 1},
};

}  // namespace

// Puts the family's state back to its start before adding the rows: file handles are cleared, a
// running file search is ended and the open INI is dropped. Registering again therefore does not
// carry over what an earlier run left open.
void File_RegisterBuiltins()
{
    FileHandleTable_Clear();
    FileSearch_End();
    g_FileFamily.currentIni.reset();
    // Indices follow the order of the table, so a row inserted in the middle shifts the index of
    // each row after it.
    Function_AddTable(kFileBuiltins);
}

// Lets code outside this family close the INI, which is otherwise out of reach in the unnamed
// namespace. The returned text is dropped, and with no INI open the call does nothing.
void File_CloseCurrentIni()
{
    CloseCurrentIni();
}
