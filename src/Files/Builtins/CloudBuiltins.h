// Cloud saves: the built-ins that hand a file or text to the platform's cloud service, and its completion handler.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

class HTTP_REQ_CONTEXT;

// The asynchronous event the completion handler raises.
constexpr int32_t CLOUD_ASYNC_EVENT = 67;

BUILTIN_FUNCTION(F_CloudFileSave);
BUILTIN_FUNCTION(F_CloudStringSave);
BUILTIN_FUNCTION(F_CloudSynchronise);

// A finished cloud request's handler: builds the event's map (written through asyncLoad) and
// returns the event number.
int32_t CloudFuncAsync(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
