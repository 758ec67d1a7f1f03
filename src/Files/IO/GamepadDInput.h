// The DirectInput back end: slots 4-11, its creation seam, enumeration, set-up, the per-frame read and rescans.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>
#include <dinput.h>

#include <cstdint>

// Makes the DirectInput interface: S_OK and the interface, or a failure code.
using DInputCreator = HRESULT (*)(IDirectInput8W** out);
// The seam: the program installs DInput_CreateSystem at start-up; tests install fakes.
void DInput_SetCreator(DInputCreator creator);
// Loads "dinput8.dll" and calls its DirectInput8Create for version 0x0800.
HRESULT DInput_CreateSystem(IDirectInput8W** out);

// The eight pads of 128 buttons and 40 axes, made with the main window; the free stack hands out pad 0 first.
void DInput_CreatePads();
// Enumerates and sets up the devices, then creates the slot table; the devices set up, or -1.
int32_t DInput_Init();
// Gives the devices pads from the free stack and fills slots first .. first + count - 1 with pads 0 ..
void DInput_AssignPads(int32_t firstSlot, int32_t count);
// Reads every device into its pad.
void DInput_Update();
// Enumerates again: known devices keep their pads, new ones take freed pads, gone ones give theirs back.
void DInput_Rescan();
// Releases every device and the interface (the pads stay).
void DInput_Shutdown();
// Frees the eight pads (whether or not a slot holds them).
void DInput_FreePads();
// The devices known now, and the pads made and not yet freed (tests).
int32_t DInput_DeviceCount();
int32_t DInput_PadCount();
