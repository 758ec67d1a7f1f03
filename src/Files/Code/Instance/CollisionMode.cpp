// The whole-pixel collision mode switch.
#include "Files/Code/Instance/CollisionMode.h"

bool g_bIntegerCollision = false;
