#pragma once
// Whether a file name names a Windows device instead of a file, for every
// unit that creates or opens a file under a name the host chose.

#include <string_view>

namespace console {

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$, COM0-9 and LPT0-9, in any
// case, with or without an extension and trailing blanks before it. Windows
// takes the superscript digits one to three for the ports too, in the ANSI
// code page (B9, B2, B3) and in UTF-8 (C2 and the same byte).
inline bool IsDeviceName(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char c = a[i];
            if (c >= 'a' && c <= 'z') c = char(c - 32);
            if (c != b[i]) return false;
        }
        return true;
    };
    for (std::string_view d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
        if (same(base, d)) return true;
    if (base.size() < 4 || !(same(base.substr(0, 3), "COM") || same(base.substr(0, 3), "LPT")))
        return false;
    const std::string_view unit = base.substr(3);
    if (unit.size() == 1 && unit[0] >= '0' && unit[0] <= '9') return true;
    auto superscript = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == 0xB9 || b == 0xB2 || b == 0xB3;
    };
    if (unit.size() == 1 && superscript(unit[0])) return true;
    return unit.size() == 2 && static_cast<unsigned char>(unit[0]) == 0xC2 && superscript(unit[1]);
}

}  // namespace console
