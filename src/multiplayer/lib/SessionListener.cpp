// SessionListener: the interface's out-of-line destructor.
#include "multiplayer/lib/SessionListener.h"

SessionListener::~SessionListener() = default;
