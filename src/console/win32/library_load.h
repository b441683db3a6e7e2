#pragma once
// Libraries the program loads by name come only from the program's own folder or the system
// folder, by their full path: never from the current folder, where downloads land, nor from PATH.

#include <windows.h>

#include <string>

namespace console {

// Takes the current folder and PATH out of every later library search of the process, the
// system's own loads included. Called first thing at the start.
void RestrictLibrarySearch();

// The full path of the library in the program's folder when it is there, else in the system
// folder when it is there; empty when neither holds it. Nothing is loaded.
std::wstring TrustedLibraryPath(const wchar_t* name);

// The library from TrustedLibraryPath; null when neither folder holds it or it does not load.
// The libraries it needs in turn are looked for beside it and in the system folder.
HMODULE LoadTrustedLibrary(const wchar_t* name);

}  // namespace console
