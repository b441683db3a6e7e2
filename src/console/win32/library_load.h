#pragma once
// Libraries the program loads by name: the system's own only from the system folder; the one
// library that is not the system's (PicLan's) from the program's own folder or the system folder,
// by its full path. Never from the current folder nor from PATH.

#include <windows.h>

#include <string>

namespace console {

// Takes the current folder and PATH out of every later library search of the process, the
// system's own loads included. Called first thing in WinMain: the libraries the program imports
// were loaded before it, by the system's search, which starts in the program's folder; only
// keeping hosts' files out of that folder keeps those loads safe.
void RestrictLibrarySearch();

// A library of the system (RICHED20, WININET, TAPI32, shell32, MAPI32) from the system folder
// alone, whatever lies beside the program; the libraries it needs in turn come from there too.
// Null when it does not load.
HMODULE LoadSystemLibrary(const wchar_t* name);

// The full path of the library in the program's folder when it is there, else in the system
// folder when it is there; empty when neither holds it. Nothing is loaded.
std::wstring TrustedLibraryPath(const wchar_t* name);

// A library that is not the system's, from TrustedLibraryPath; null when neither folder holds it
// or it does not load. The libraries it needs in turn are looked for beside it and in the
// system folder.
HMODULE LoadTrustedLibrary(const wchar_t* name);

}  // namespace console
