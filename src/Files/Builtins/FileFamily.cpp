// The file family of built-ins: text and binary files, directories, the file system and INI files.
#include "Files/Builtins/FileFamily.h"

#include "Files/Base/IniFile.h"
#include "Files/Builtins/ZipExtract.h"
#include "Files/Code/Script.h"
#include "Files/IO/FileHandleTable.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct FileFamilyState {
    // The one INI the ini_ built-ins work on (CurrentIni), or none.
    std::unique_ptr<IniFile> currentIni;
};

FileFamilyState g_FileFamily;

// The closing INI's text; it is written to its file when it changed and has a name.
std::string CloseCurrentIni()
{
    if (g_FileFamily.currentIni == nullptr) {
        return std::string();
    }
    std::string text = g_FileFamily.currentIni->Serialise();
    g_FileFamily.currentIni.reset();
    return text;
}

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
    return std::strtod(text, nullptr);
}

BUILTIN_FUNCTION(F_IniOpen)
{
    const char* name = argc > 0 ? KVGetStringOrNull(args, 0) : nullptr;
    if (name == nullptr || *name == 0) {
        return;
    }
    CloseCurrentIni();
    g_FileFamily.currentIni = std::make_unique<IniFile>(name, true, false);
}

BUILTIN_FUNCTION(F_IniOpenFromString)
{
    CloseCurrentIni();
    const char* text = argc > 0 ? KVGetStringOrNull(args, 0) : nullptr;
    g_FileFamily.currentIni = std::make_unique<IniFile>();
    g_FileFamily.currentIni->ParseText(text, text != nullptr ? std::strlen(text) : 0);
}

BUILTIN_FUNCTION(F_IniClose)
{
    Script_ReturnString(result, CloseCurrentIni().c_str());
}

BUILTIN_FUNCTION(F_IniReadString)
{
    IniFile* ini = IniForReading();
    if (ini == nullptr) {
        return;
    }
    const IniKey* key = ini->GetValue(Text(argc, args, 0), Text(argc, args, 1));
    Script_ReturnString(result, key != nullptr ? key->value.c_str() : Text(argc, args, 2));
}

BUILTIN_FUNCTION(F_IniReadReal)
{
    IniFile* ini = IniForReading();
    if (ini == nullptr) {
        return;
    }
    const IniKey* key = ini->GetValue(Text(argc, args, 0), Text(argc, args, 1));
    Script_ReturnReal(result, key != nullptr ? LeadingNumber(key->value.c_str()) : argc > 2 ? KVGetReal(args, 2) : 0.0);
}

BUILTIN_FUNCTION(F_IniWriteString)
{
    IniFile* ini = IniOrError("Trying to write to undefined INI file");
    if (ini != nullptr) {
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
    std::string text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    std::snprintf(text.data(), text.size(), "%f", value);
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    ini->SetValue(Text(argc, args, 0), Text(argc, args, 1), text.c_str());
}

BUILTIN_FUNCTION(F_IniKeyExists)
{
    IniFile* ini = IniForReading();
    if (ini != nullptr) {
        Script_ReturnReal(result, ini->GetValue(Text(argc, args, 0), Text(argc, args, 1)) != nullptr ? 1.0 : 0.0);
    }
}

BUILTIN_FUNCTION(F_IniSectionExists)
{
    IniFile* ini = IniForReading();
    if (ini != nullptr) {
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

// The family in registration order: indices are consecutive in this order. Commented rows are
// built-ins still to be written; each takes its place here when it arrives.
constexpr BuiltinEntry kFileBuiltins[] = {
    // file_bin_open 2, file_bin_rewrite 1, file_bin_close 1, file_bin_position 1, file_bin_size 1,
    // file_bin_seek 2, file_bin_read_byte 1, file_bin_write_byte 2, file_text_open_read 1,
    // file_text_open_write 1, file_text_open_append 1, file_text_open_from_string 1, file_text_close 1,
    // file_text_read_string 1, file_text_read_real 1, file_text_readln 1, file_text_eof 1,
    // file_text_eoln 1, file_text_write_string 2, file_text_write_real 2, file_text_writeln 1,
    // file_exists 1, file_delete 1, file_rename 2, file_copy 2, directory_exists 1, directory_create 1,
    // directory_destroy 1, file_find_first 2, file_find_next 0, file_find_close 0, file_attributes 2,
    // filename_name 1, filename_ext 1, filename_drive 1, filename_dir 1, filename_path 1,
    // filename_change_ext 2, parameter_count 0, parameter_string 1, environment_get_variable 1,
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
    // the http_ built-ins, json_encode 1, json_decode 1, json_stringify, json_parse
    {"zip_unzip", &F_ZipUnzip, 2},
    {"zip_unzip_async", &F_ZipUnzipAsync, 2},
    // zip_create, zip_add_file 3, zip_save 2, load_csv 1
};

}  // namespace

void File_RegisterBuiltins()
{
    FileHandleTable_Clear();
    g_FileFamily.currentIni.reset();
    Function_AddTable(kFileBuiltins);
}

void File_CloseCurrentIni()
{
    CloseCurrentIni();
}
