// Settings maker: writes the compiled-in default settings record to the file named by the first
// argument, after applying NAME=VALUE arguments for the few fields the end to end tests set;
// Profile=non-default first moves every field the dialogs show off its default.
// Exit status 0 when the file was written, 2 for an unknown or malformed argument.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/settings_record.h"
#include "non_default_settings.h"

namespace {

// Accepts one to three decimal digits with a value of at most 255, so "042" gives 42 while "256",
// "1000", "-1" and "" fail. out is written only on success, so the field stays as it was.
bool ParseByte(std::string_view text, uint8_t& out) {
    if (text.empty() || text.size() > 3) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255) return false;
    out = static_cast<uint8_t>(value);
    return true;
}

// A decimal number up to max.
bool ParseNumber(std::string_view text, uint32_t max, uint32_t& out) {
    // Up to ten digits fit in the 64-bit sum without overflow, and the limit does the rest:
    // "4294967296" is over 0xFFFFFFFF and fails.
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > max) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// Returns false for an unknown name or a value that does not fit, which main turns into exit
// status 2. Arguments apply in order to one record, so a Profile argument overrides fields set
// before it, and later arguments override the profile.
bool Apply(commands::SettingsRecord& r, std::string_view name, std::string_view value) {
    if (name == "Profile") {
        if (value != "non-default") return false;
        settings_maker::ApplyNonDefaultSettings(r);
        return true;
    }
    if (name == "ReconnectMode") return ParseByte(value, r.ReconnectMode);
    if (name == "SaveMode") return ParseByte(value, r.SaveMode);
    if (name == "StatusLine") return ParseByte(value, r.StatusLine);
    if (name == "AllowAccelerators") return ParseByte(value, r.AllowAccelerators);
    if (name == "KeyFileName") {
        // The text is stored before its length is checked; an overlong value still makes the
        // argument fail, and main then writes no file.
        commands::AssignZeroFilled(r.KeyFileName, value);
        return value.size() <= r.KeyFileName.Capacity;
    }
    if (name == "StartupKey") {
        uint32_t key = 0;
        // The 0xFFFF limit makes the cast to 16 bits lossless.
        if (!ParseNumber(value, 0xFFFF, key)) return false;
        r.StartupKey.Set(static_cast<uint16_t>(key));
        return true;
    }
    if (name == "CharsetKind") return ParseByte(value, r.CharsetKind);
    if (name == "RemoteCmd11") return ParseByte(value, r.RemoteCmd11);
    if (name == "MouseRightClick") return ParseByte(value, r.MouseRightClick.Action);
    if (name == "RemoteCmd1C") return ParseByte(value, r.RemoteCmd1C);
    if (name == "PasteOneLine") return ParseByte(value, r.PasteOneLine);
    if (name == "CtrlRPassthrough") return ParseByte(value, r.CtrlRPassthrough);
    if (name == "HostType") return ParseByte(value, r.HostType);
    if (name == "ReceiveQuiet") return ParseByte(value, r.ReceiveQuiet);
    if (name == "XferDebug") return ParseByte(value, r.XferDebug);
    if (name == "DownloadLock") return ParseByte(value, r.DownloadLock);
    if (name == "DownloadDir") {
        r.DownloadDir = std::string(value);
        return value.size() <= 255;
    }
    if (name == "JumpScroll") {
        uint8_t speed = 0;
        if (!ParseByte(value, speed)) return false;
        r.JumpScroll.Set(speed);
        return true;
    }
    if (name == "CodePage") {
        uint32_t set = 0;
        if (!ParseNumber(value, 0xFFFFFFFFu, set)) return false;
        r.CodePage.Set(set);
        return true;
    }
    if (name == "ZmodemAutoReceive") return ParseByte(value, r.ZmodemAutoReceive);
    if (name == "KermitAutoReceive") return ParseByte(value, r.KermitAutoReceive);
    if (name == "TelnetBinary") return ParseByte(value, r.TelnetBinary);
    if (name == "WideCellsLikeNarrow") {
        // The wide modes take the 80-column cell size, so that one grid serves both.
        r.FontCellSize[2] = r.FontCellSize[0];
        r.FontCellSize[3] = r.FontCellSize[1];
        return value == "1";
    }
    if (name == "ScreenModeName") {
        r.ScreenModeName = std::string(value);
        return value.size() <= r.ScreenModeName.Capacity;
    }
    if (name == "TerminalType") {
        r.TerminalType = std::string(value);
        return value.size() <= 20;
    }
    if (name == "FontCellSize") {
        // Four numbers: height and width of the 80-column and of the wide class.
        unsigned v[4] = {};
        // For example, "15,9,14,7" sets the four cells in that order; fewer than four numbers
        // fails.
        if (std::sscanf(std::string(value).c_str(), "%u,%u,%u,%u", &v[0], &v[1], &v[2], &v[3]) != 4)
            return false;
        for (int i = 0; i < 4; ++i) r.FontCellSize[i].Set(static_cast<uint16_t>(v[i]));
        return true;
    }
    if (name == "SplashSeconds") {
        uint8_t seconds = 0;
        if (!ParseByte(value, seconds)) return false;
        r.SplashSeconds.Set(seconds);
        return true;
    }
    if (name == "SrpAuthMode") return ParseByte(value, r.SrpAuthMode);
    if (name == "SrpEncryptMode") return ParseByte(value, r.SrpEncryptMode);
    if (name == "HostName") {
        r.HostName = std::string(value);
        return value.size() <= 255;
    }
    if (name == "SocksHost") {
        r.SocksHost = std::string(value);
        return value.size() <= 255;
    }
    if (name == "UserName") {
        r.UserName = std::string(value);
        return value.size() <= 255;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vz_settings_maker FILE [NAME=VALUE...]\n");
        return 2;
    }
    commands::SettingsRecord record = commands::DefaultSettings();
    // argv[1] is the output file. Every later argument is split at its first '=', so
    // "HostName=a=b" sets HostName to "a=b", and an argument without '=' fails.
    for (int i = 2; i < argc; ++i) {
        std::string_view arg(argv[i]);
        size_t eq = arg.find('=');
        if (eq == std::string_view::npos || !Apply(record, arg.substr(0, eq), arg.substr(eq + 1))) {
            std::fprintf(stderr, "vz_settings_maker: cannot apply %s\n", argv[i]);
            return 2;
        }
    }
    // The file is created only after every argument has applied, so a rejected argument leaves
    // nothing on disk; failing to create the file exits with 1.
    FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "vz_settings_maker: cannot create %s\n", argv[1]);
        return 1;
    }
    bool written = std::fwrite(&record, sizeof record, 1, f) == 1;
    // fclose runs even after a failed fwrite, and its own failure also counts, since buffered
    // bytes may reach the file only when it closes.
    written = std::fclose(f) == 0 && written;
    return written ? 0 : 1;
}
