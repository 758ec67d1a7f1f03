// Crash handling: the unhandled-exception filter, minidumps and the C runtime's error handler.
#pragma once

#include <windows.h>
#include <dbghelp.h>

#include <cstddef>
#include <cstdint>

// Dump type of "-fullminidump": data segments, handles, unloaded modules, thread data, memory info.
constexpr MINIDUMP_TYPE MINIDUMP_TYPE_FULL = static_cast<MINIDUMP_TYPE>(0x1925);
// Dump type of "-minidump" and "-headless": data segments and handles.
constexpr MINIDUMP_TYPE MINIDUMP_TYPE_SMALL = static_cast<MINIDUMP_TYPE>(5);

// Installs the filter, the C runtime's error handler and the no-fault-dialog error mode. fullDump
// picks the dump type; dumpFolder is the "-minidumpdir" text (null or empty: the save area).
void Win32_InstallCrashHandling(bool fullDump, const char* dumpFolder);
// Whether dumps are on (the filter is installed).
bool Win32_CrashDumpsEnabled();

// The unhandled-exception filter: prints the script call stack, writes a dump and ends the process
// with exit code 1. Never raises a script error (the interpreter or the allocator may be what crashed).
[[noreturn]] LONG WINAPI Win32_CrashFilter(EXCEPTION_POINTERS* exception);

// Writes a dump of this process into the dump folder (exception may be null).
void Win32_CreateMiniDump(EXCEPTION_POINTERS* exception);

// Keeps data sections only of the program and ntdll.
BOOL CALLBACK Win32_MiniDumpCallback(PVOID parameter, const PMINIDUMP_CALLBACK_INPUT input,
                                     PMINIDUMP_CALLBACK_OUTPUT output);

// The C runtime's invalid-parameter handler: prints "Error type %d at %s line %d in %s" and exits with 1.
void Win32_CrtErrorHandler(const wchar_t* expression, const wchar_t* function, const wchar_t* file,
                           unsigned int line, uintptr_t reserved);

// Characters of a dump folder or dump file name (extended-length paths).
constexpr size_t MINIDUMP_PATH_MAX = 32768;

// The dump file name into out: folder, a backslash unless the folder ends in either separator, the
// UUID text and ".dmp". False (out empty) when it does not fit. No heap: the crash may be the heap's.
bool Win32_MiniDumpFileName(const wchar_t* folder, const wchar_t* uuid, wchar_t* out, size_t outSize);

// Creates the folder and every missing parent; true when it exists afterwards.
bool Win32_CreateFolderTree(const wchar_t* folder);

// Forgets the installed settings (tests).
void CrashHandler_Reset();
