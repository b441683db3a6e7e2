#pragma once
// The modeless "File Transfer Status" window (template FILEXFER) over
// ftp::FileXferProgress. The FTP transfers open it through these three; the
// host's block transfer may create it itself with FileXferDialogProc, set
// FileXferProgress first, post WM_USER + 1 after each piece and destroy it.

#include <windows.h>

namespace ftp {

INT_PTR CALLBACK FileXferDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Field ids of the template and the refresh message.
inline constexpr int kXferFrom = 101;
inline constexpr int kXferTo = 102;
inline constexpr int kXferFileSize = 103;
inline constexpr int kXferBytes = 104;
inline constexpr int kXferPercent = 105;
inline constexpr int kXferTimeLeft = 106;
inline constexpr UINT kXferRefresh = WM_USER + 1;

void OpenFileXferWindow();
void RefreshFileXferWindow();
void CloseFileXferWindow();
HWND FileXferWindow();  // nullptr while none is open

}  // namespace ftp
