#pragma once
// The program's open and save dialogs. They give back a full path and leave the
// current folder where it was: browsing to a file elsewhere must not move the
// folder that relative names in later commands resolve against.
#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

namespace ui {

inline BOOL OpenFileDialog(OPENFILENAMEW& dialog) {
    dialog.Flags |= OFN_NOCHANGEDIR;
    return GetOpenFileNameW(&dialog);
}

inline BOOL SaveFileDialog(OPENFILENAMEW& dialog) {
    dialog.Flags |= OFN_NOCHANGEDIR;
    return GetSaveFileNameW(&dialog);
}

}  // namespace ui
