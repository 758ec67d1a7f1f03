// Reading the gamepad system events posted to the asynchronous request list, for the gamepad tests.
#pragma once

#include <string>
#include <vector>

// Every posted event in posting order as "<event_type> <pad_index>" (other events as "event <n>"),
// emptying the list and freeing the maps.
std::vector<std::string> TakeGamepadEvents();
