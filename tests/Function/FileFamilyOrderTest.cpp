// The file family's rows take consecutive registry indexes in their fixed order (compiled games call built-ins by index).
#include "Files/Builtins/FileFamily.h"
#include "Files/Code/Script.h"

#include <gtest/gtest.h>

namespace {

// Pins the registry positions of the file family by name. The test clears the registry, registers
// the family, then looks up the listed names in turn and requires each id to be one more than the
// id before it. A row inserted, removed or swapped between two listed names therefore breaks the
// chain, and the failure prints the name where it broke.
TEST(FileFamilyOrderTest, RowsAreRegisteredInTheirFixedOrder)
{
    Function_FreeAll();
    File_RegisterBuiltins();
    // Every row in order.
    const char* const names[] = {
        "file_bin_open", "file_bin_rewrite", "file_bin_close", "file_bin_position", "file_bin_size",
        "file_bin_seek", "file_bin_read_byte", "file_bin_write_byte", "file_text_open_read",
        "file_text_open_write", "file_text_open_append", "file_text_open_from_string", "file_text_close",
        "file_text_read_string", "file_text_read_real", "file_text_readln", "file_text_eof", "file_text_eoln",
        "file_text_write_string", "file_text_write_real", "file_text_writeln", "file_exists", "file_delete",
        "file_rename", "file_copy", "directory_exists", "directory_create", "directory_destroy",
        "file_find_first", "file_find_next", "file_find_close", "file_attributes", "filename_name",
        "filename_ext", "filename_drive", "filename_dir", "filename_path", "filename_change_ext",
        "parameter_count", "parameter_string", "environment_get_variable", "ini_open", "ini_open_from_string",
        "ini_close", "ini_read_string", "ini_read_real", "ini_write_string", "ini_write_real", "ini_key_exists",
        "ini_section_exists", "ini_key_delete", "ini_section_delete", "http_get", "http_get_file",
        "http_post_string", "http_request", "http_set_connect_timeout", "http_get_connect_timeout",
        "http_get_request_crossorigin", "http_set_request_crossorigin", "json_encode", "json_decode",
        "json_stringify", "json_parse", "zip_unzip", "zip_unzip_async", "zip_create", "zip_add_file", "zip_save",
        "load_csv",
    };
    int32_t previous = -1;
    for (const char* name : names) {
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(name, &id)) << name;
        // The first name has no predecessor, so the family's starting index is taken as it comes
        // and only the steps between neighbours are checked: if file_bin_open got 0,
        // file_bin_rewrite must get 1.
        if (previous >= 0) {
            EXPECT_EQ(id, previous + 1) << name;
        }
        previous = id;
    }
    Function_FreeAll();
}

}  // namespace
