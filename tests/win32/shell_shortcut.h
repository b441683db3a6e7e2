#pragma once
// Shortcut files made through the shell's own link object, for the folder-tree tests.

#include <shlobj.h>
#include <windows.h>

#include <string>

namespace win32_test {

// Makes the shortcut file at, pointing at target; nothing when the shell
// cannot make one (the test then sees no shortcut).
inline void MakeShortcut(const std::string& at, const std::string& target) {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return;
    link->SetPath(target.c_str());
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        std::wstring wide(at.begin(), at.end());
        file->Save(wide.c_str(), TRUE);
        file->Release();
    }
    link->Release();
}

}  // namespace win32_test
