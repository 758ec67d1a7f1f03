// url_open and its longer forms: a web address or a game file handed to the user's browser.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_UrlOpen);
BUILTIN_FUNCTION(F_UrlOpenExt);
BUILTIN_FUNCTION(F_UrlOpenFull);
