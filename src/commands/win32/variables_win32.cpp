#include "commands/win32/variables_win32.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "commands/command_support.h"
#include "commands/variables.h"
#include "console/text/utf8.h"
#include "console/win32/library_load.h"
#include "console/win32/message_text_win32.h"

namespace commands {
namespace {

// The system's folders and names are read wide and given in UTF-8, exactly whatever the ANSI code
// page holds. The Windows and system directory queries use a buffer of 254 characters.
constexpr UINT DirectoryBuffer = 254;

std::string Utf8(const wchar_t* text, size_t length) {
    return console::WideToUtf8(std::u16string(reinterpret_cast<const char16_t*>(text), length));
}

std::string FromBuffer(const wchar_t* buffer, UINT n, UINT size) {
    return n == 0 || n >= size ? std::string() : Utf8(buffer, n);
}

std::string WindowsDirectory() {
    wchar_t buffer[DirectoryBuffer];
    return FromBuffer(buffer, GetWindowsDirectoryW(buffer, DirectoryBuffer), DirectoryBuffer);
}

std::string SystemDirectory() {
    wchar_t buffer[DirectoryBuffer];
    return FromBuffer(buffer, GetSystemDirectoryW(buffer, DirectoryBuffer), DirectoryBuffer);
}

bool ComputerName(std::string& name) {
    wchar_t buffer[256];
    DWORD size = 256;
    if (!GetComputerNameW(buffer, &size)) return false;
    name = Utf8(buffer, size);
    return true;
}

bool WinUserName(std::string& name) {
    wchar_t buffer[257];
    DWORD size = 257;
    if (!GetUserNameW(buffer, &size) || size == 0) return false;
    name = Utf8(buffer, size - 1);  // the count includes the ending zero
    return true;
}

// SHGetSpecialFolderPathW, looked up at each call as the shell library may
// lack it; the folder is not created.
bool SpecialFolder(int folder, std::string& path) {
    using Query = BOOL(WINAPI*)(HWND, LPWSTR, int, BOOL);
    HMODULE shell = console::LoadSystemLibrary(L"shell32.dll");
    if (shell == nullptr) return false;
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetSpecialFolderPathW")));
    wchar_t buffer[MAX_PATH + 1] = {};
    const bool found = query != nullptr && query(nullptr, buffer, folder, FALSE) != FALSE;
    FreeLibrary(shell);
    if (found) path = Utf8(buffer, wcslen(buffer));
    return found;
}

// The list holds the variables as SET was given them, in UTF-8.
void ShowVariablesBox(std::string_view text, std::string_view caption) {
    const std::u16string t = Utf8ToWide(text);
    const std::u16string c = Utf8ToWide(caption);
    const std::wstring body = console::FitMessageText(reinterpret_cast<const wchar_t*>(t.c_str()));
    MessageBoxW(nullptr, body.c_str(), reinterpret_cast<const wchar_t*>(c.c_str()), MB_OK);
}

}  // namespace

void InstallWin32VariableSources() {
    VariableSources& src = VariableSource;
    src.WindowsDirectory = WindowsDirectory;
    src.SystemDirectory = SystemDirectory;
    src.ComputerName = ComputerName;
    src.WinUserName = WinUserName;
    src.SpecialFolder = SpecialFolder;
    src.ShowVariablesBox = ShowVariablesBox;
}

}  // namespace commands
