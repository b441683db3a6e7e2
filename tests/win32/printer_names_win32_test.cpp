// Printers' names and DEVMODEs between the settings, which keep the code-page layout, and the
// system's wide calls: a settings file written before loads to the same DEVMODE, and a name the
// ANSI code page cannot spell is kept and read back whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "console/file_names.h"
#include "console/system_services.h"
#include "console/win32/install_services.h"
#include "printing/engine/print_engine_units.h"
#include "printing/win32/print_device_win32.h"

namespace {

using commands::Settings;

// The system's own conversions, as the program has them, for these tests alone.
class PrinterNamesWin32 : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetSystemServices(&platform::Win32SystemServicesInstance());
        saved_ = Settings;
    }
    void TearDown() override {
        Settings = saved_;
        platform::SetSystemServices(nullptr);
    }

  private:
    commands::SettingsRecord saved_{};
};

// A DEVMODE as the code-page calls gave it and a settings file keeps it: `size` bytes of the
// public part (as older drivers and systems wrote fewer), then the driver's own bytes.
std::vector<uint8_t> KeptDevMode(uint16_t size, uint16_t extra, const char* device,
                                 const char* form) {
    std::vector<uint8_t> bytes(size + extra, 0);
    DEVMODEA dm{};
    std::strncpy(reinterpret_cast<char*>(dm.dmDeviceName), device, CCHDEVICENAME - 1);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmDriverVersion = 0x0301;
    dm.dmSize = size;
    dm.dmDriverExtra = extra;
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DUPLEX | DM_COLLATE |
                  (size > offsetof(DEVMODEA, dmFormName) ? DM_FORMNAME : 0);
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmPaperSize = DMPAPER_A4;
    dm.dmCopies = 3;
    dm.dmDuplex = DMDUP_VERTICAL;
    dm.dmCollate = DMCOLLATE_TRUE;
    std::strncpy(reinterpret_cast<char*>(dm.dmFormName), form, CCHFORMNAME - 1);
    dm.dmLogPixels = 300;
    dm.dmICMMethod = DMICMMETHOD_SYSTEM;
    std::memcpy(bytes.data(), &dm, size);
    for (uint16_t i = 0; i < extra; ++i) bytes[size + i] = static_cast<uint8_t>(0xA0 + i);
    return bytes;
}

std::wstring WideName(const WCHAR* field, size_t chars) {
    return std::wstring(field, wcsnlen(field, chars));
}

// Through the settings record as a file holds it, to the system and back: the system is given
// the same settings, in its wide layout, and what comes back is kept byte for byte as before.
TEST_F(PrinterNamesWin32, AKeptDevModeReachesTheSystemAsItWasAndComesBackTheSame) {
    ASSERT_EQ(GetACP(), 1252u) << "the cases are spelt for the Western code page";
    const struct {
        uint16_t Size, Extra;
        const char* Device;  // as the settings keep it: code page 1252
        const wchar_t* WideDevice;
        const char* Form;
        const wchar_t* WideForm;
    } kCases[] = {
        {sizeof(DEVMODEA), 40, "Caf\xE9 Laser", L"Caf\u00E9 Laser", "A4", L"A4"},
        {offsetof(DEVMODEA, dmICMMethod), 0, "Plain", L"Plain", "Letter", L"Letter"},
        // Written before the form name was part of the layout.
        {offsetof(DEVMODEA, dmFormName), 12, "Old", L"Old", "", L""},
        // A name the code page cannot spell is kept in UTF-8.
        {sizeof(DEVMODEA), 8, "\xCE\xA9 \xE6\x89\x93", L"\u03A9 \u6253", "\xCE\xA9 form",
         L"\u03A9 form"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Device);
        const std::vector<uint8_t> file = KeptDevMode(c.Size, c.Extra, c.Device, c.Form);
        printing::SaveDevMode(file);
        const std::vector<uint8_t> kept = printing::SavedDevMode();
        ASSERT_EQ(kept, file) << "the settings record holds the DEVMODE whole";

        const std::vector<uint8_t> wide = printing::WideDevMode(kept, c.WideDevice);
        const bool form = c.Size > offsetof(DEVMODEA, dmFormName);
        const size_t wideSize = c.Size + CCHDEVICENAME + (form ? CCHFORMNAME : 0);
        ASSERT_EQ(wide.size(), wideSize + c.Extra);
        DEVMODEW w{};
        std::memcpy(&w, wide.data(), std::min(wide.size(), sizeof w));
        DEVMODEA a{};
        std::memcpy(&a, file.data(), c.Size);
        EXPECT_EQ(WideName(w.dmDeviceName, CCHDEVICENAME), c.WideDevice);
        EXPECT_EQ(w.dmSize, wideSize);
        EXPECT_EQ(w.dmDriverExtra, c.Extra);
        EXPECT_EQ(w.dmSpecVersion, a.dmSpecVersion);
        EXPECT_EQ(w.dmDriverVersion, a.dmDriverVersion);
        EXPECT_EQ(w.dmFields, a.dmFields);
        EXPECT_EQ(w.dmOrientation, DMORIENT_LANDSCAPE);
        EXPECT_EQ(w.dmPaperSize, DMPAPER_A4);
        EXPECT_EQ(w.dmCopies, 3);
        EXPECT_EQ(w.dmDuplex, DMDUP_VERTICAL);
        EXPECT_EQ(w.dmCollate, DMCOLLATE_TRUE);
        if (form) {
            EXPECT_EQ(WideName(w.dmFormName, CCHFORMNAME), c.WideForm);
            EXPECT_EQ(w.dmLogPixels, 300);
        }
        if (c.Size == sizeof(DEVMODEA)) EXPECT_EQ(w.dmICMMethod, DMICMMETHOD_SYSTEM);
        EXPECT_EQ(std::vector<uint8_t>(wide.begin() + wideSize, wide.end()),
                  std::vector<uint8_t>(file.begin() + c.Size, file.end()))
            << "the driver's own bytes follow unchanged";

        EXPECT_EQ(printing::NarrowDevMode(wide), file) << "kept as before, byte for byte";
    }
}

// A form name neither layout can carry whole is left out with its field bit, never cut to
// another form's name; the paper fields still say the paper.
TEST_F(PrinterNamesWin32, AFormNameTooLongToKeepIsLeftOutNotCut) {
    DEVMODEW w{};
    w.dmSize = sizeof w;
    w.dmFields = DM_PAPERSIZE | DM_FORMNAME;
    w.dmPaperSize = DMPAPER_A4;
    // 16 characters of two UTF-8 bytes each: 32 bytes, one more than the field holds.
    std::wstring form(16, L'\u03A9');
    std::memcpy(w.dmFormName, form.c_str(), form.size() * sizeof(WCHAR));
    std::vector<uint8_t> wide(sizeof w);
    std::memcpy(wide.data(), &w, sizeof w);
    const std::vector<uint8_t> kept = printing::NarrowDevMode(wide);
    ASSERT_EQ(kept.size(), sizeof(DEVMODEA));
    DEVMODEA a{};
    std::memcpy(&a, kept.data(), sizeof a);
    EXPECT_EQ(a.dmFormName[0], 0);
    EXPECT_EQ(a.dmFields, static_cast<DWORD>(DM_PAPERSIZE));
    EXPECT_EQ(a.dmPaperSize, DMPAPER_A4);
}

// The settings keep a printer's name in the code page where that page spells it, as files
// written before hold it, else in UTF-8; either reads back as the name.
TEST_F(PrinterNamesWin32, ThePrintersNameInTheSettingsReadsBackWhole) {
    ASSERT_EQ(GetACP(), 1252u) << "the cases are spelt for the Western code page";
    const struct {
        const char* Name;    // UTF-8
        const char* Stored;  // in the settings field
    } kCases[] = {
        {"Laser 5", "Laser 5"},
        {"Caf\xC3\xA9", "Caf\xE9"},
        {"Drucker \xCE\xA9", "Drucker \xCE\xA9"},
        {"\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA", "\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA"},
        {"Smile \xF0\x9F\x98\x80", "Smile \xF0\x9F\x98\x80"},
        // Its code-page spelling (C3 A9) would read as UTF-8 for another name.
        {"\xC3\x83\xC2\xA9", "\xC3\x83\xC2\xA9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(console::NameForSettingsField(c.Name), c.Stored);
        EXPECT_EQ(console::SettingsFieldName(c.Stored), c.Name);
        commands::AssignZeroFilled(Settings.PrinterDevice, std::string("winspool,") + c.Stored);
        EXPECT_EQ(printing::KeptPrinterNames(), std::string("winspool,") + c.Name);
        printing::KeepPrinterNames(std::string("winspool,") + c.Name + ",LPT1:");
        EXPECT_EQ(Settings.PrinterDevice.Str(), std::string("winspool,") + c.Stored + ",LPT1:");
    }
    // A port that does not fit beside the name is left out: the printer is found by its name.
    const std::string name(80, 'N');
    printing::KeepPrinterNames("winspool," + name + ",CUPS:" + name);
    EXPECT_EQ(Settings.PrinterDevice.Str(), "winspool," + name);
    printing::KeepPrinterNames("winspool," + std::string(120, 'N'));
    EXPECT_EQ(Settings.PrinterDevice.Str(), "") << "a cut name would be another printer's";
}

}  // namespace
