// Base64 and the MD5 and SHA-1 digests of texts and files, as the platform-service family offers them.
#pragma once

#include "Files/Code/Script.h"

#include <string>

BUILTIN_FUNCTION(F_Base64Encode);
BUILTIN_FUNCTION(F_Base64Decode);
BUILTIN_FUNCTION(F_Md5StringUnicode);
BUILTIN_FUNCTION(F_Md5StringUtf8);
BUILTIN_FUNCTION(F_Md5File);
BUILTIN_FUNCTION(F_Sha1StringUnicode);
BUILTIN_FUNCTION(F_Sha1StringUtf8);
BUILTIN_FUNCTION(F_Sha1File);

// The digest text of a file, the save area before the bundle; empty when it is in neither.
std::string Kavo_Md5File(const char* name);
std::string Kavo_Sha1File(const char* name);
