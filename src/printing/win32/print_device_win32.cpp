/*
 * Puts the Windows printing system behind the engine's PrintDevice table: Win32Device fills each
 * entry with a function acting on one file-wide Win32Printer record of printer context, selected
 * font, spooler handle and device name. A chosen printer travels through the settings as
 * "driver,device,port" names and code-page-layout DEVMODE bytes, which WideDevMode and
 * NarrowDevMode convert at each system call that takes or gives one. Drawing needs CreateDc first;
 * BeginPrinterDrawingOn and EndPrinterDrawingOn lend the same drawing code another context and
 * then give the printer's back. Raw output goes around GDI, through RAW spooler documents or
 * through files and ports written directly, and debug lines go to a window of their own.
 */
#include "printing/win32/print_device_win32.h"

#include <cderr.h>
#include <commdlg.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <span>
#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "console/code_pages.h"
#include "console/file_names.h"
#include "console/system_services.h"
#include "console/win32/glyph_draw_win32.h"
#include "console/win32/terminal_window_win32.h"
#include "printing/engine/print_device.h"
#include "printing/engine/print_host.h"
#include "printing/pictures/packed_dib.h"
#include "printing/pictures/win32/metafile_win32.h"

namespace printing {

namespace {

// Text as the system's wide calls take it: exactly, or nothing when it is not UTF-8.
std::wstring Wide(std::string_view text) {
    return console::WideFileName(text);
}

// Reads a little-endian 16-bit value at a byte offset; the caller keeps at + 1 inside the span.
uint16_t Word(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
// Writes value little-endian at a byte offset; at + 1 must lie inside the vector.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
// Takes the form name out of a DEVMODE whose form name could not be carried across.
void DropFormName(std::vector<uint8_t>& dm, size_t fieldsAt) {
    // The 32-bit dmFields is read and written through memcpy, as the bytes are no DEVMODE object
    // to be accessed in place.
    DWORD fields = 0;
    std::memcpy(&fields, dm.data() + fieldsAt, sizeof fields);
    fields &= ~static_cast<DWORD>(DM_FORMNAME);
    std::memcpy(dm.data() + fieldsAt, &fields, sizeof fields);
}

// Both name fields hold 32 characters, one byte each in DEVMODEA and two in DEVMODEW. With them
// the narrow form name starts at 70 and the wide one at 102, and the fixed part up to dmCollate is
// 68 bytes narrow and 100 wide.
constexpr size_t kNameChars = CCHDEVICENAME, kFormChars = CCHFORMNAME;
constexpr size_t kFormA = offsetof(DEVMODEA, dmFormName), kFormW = offsetof(DEVMODEW, dmFormName);
constexpr size_t kKeptFixed = offsetof(DEVMODEA, dmCollate);  // what the engine reads of one
constexpr size_t kWideFixed = offsetof(DEVMODEW, dmCollate);
// Every span between the names can thus be copied byte for byte, shifted by 32 after the device
// name and by 64 after the form name.
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 2 * kNameChars &&
                  kFormA + kFormChars == offsetof(DEVMODEA, dmLogPixels) &&
                  kFormW + 2 * kFormChars == offsetof(DEVMODEW, dmLogPixels),
              "only the two names differ in size");

// A name of a DEVMODE's field, wide, up to its ending zero.
std::wstring WideField(std::span<const uint8_t> bytes, size_t at, size_t chars) {
    // Stops at the first zero or after chars characters, so a field filled to its end without a
    // zero still gives all of them.
    std::wstring text;
    for (size_t i = 0; i < chars; ++i) {
        const wchar_t c = static_cast<wchar_t>(Word(bytes, at + 2 * i));
        if (c == 0) break;
        text += c;
    }
    return text;
}

// The name in a field of the code-page layout as the settings keep such names
// (NameForSettingsField); empty when it is no text or does not fit whole.
std::string KeptField(std::wstring_view name, size_t bytes) {
    // A name that does not convert to UTF-8, or whose settings form leaves no byte for the ending
    // zero, comes out empty: a 32-byte field keeps at most 31 bytes.
    const std::string utf8 = console::FileNameFromWide(name);
    if (utf8.empty()) return {};
    std::string kept = console::NameForSettingsField(utf8);
    return kept.size() < bytes ? kept : std::string();
}

}  // namespace

// Builds a DEVMODEW from the kept DEVMODEA bytes, their driver-private tail included; empty when
// the bytes are shorter than the fixed part, or when dmSize claims less than that part or more
// than there is.
std::vector<uint8_t> WideDevMode(std::span<const uint8_t> kept, std::wstring_view device) {
    if (kept.size() < kKeptFixed) return {};
    const size_t size = Word(kept, offsetof(DEVMODEA, dmSize));
    if (size < kKeptFixed || size > kept.size()) return {};
    // The driver's extra bytes follow dmSize; a count running past the end of the buffer is cut to
    // what is there.
    const size_t extra =
        std::min<size_t>(Word(kept, offsetof(DEVMODEA, dmDriverExtra)), kept.size() - size);
    // A DEVMODE can stop before its form name. For dmSize 156 the form is present, body is 156 and
    // wideSize 156 + 32 + 32 = 220; for dmSize 70 there is none, body is 70 and wideSize 102. A
    // dmSize of 80 keeps only its first 70 bytes.
    const bool form = size >= kFormA + kFormChars;
    const size_t body = form ? size : std::min(size, kFormA);
    const size_t wideSize = body + kNameChars + (form ? kFormChars : 0);
    // Zero-filled, so the name fields end in zeros and any bytes the copies skip stay zero.
    std::vector<uint8_t> wide(wideSize + extra, 0);
    // The device's name is the printer's the DEVMODE goes to, cut to the field as the system
    // cuts it (never inside a pair): it names nothing the program acts on.
    size_t n = std::min(device.size(), kNameChars - 1);
    // n stops at 31 characters to leave the ending zero; when the cut falls right after a high
    // surrogate, that half is dropped too.
    if (n > 0 && n < device.size() && (device[n - 1] & 0xFC00) == 0xD800) --n;
    std::memcpy(wide.data(), device.data(), n * sizeof(wchar_t));
    // Everything between the two names is copied across, shifted by the 32 bytes the wide device
    // name adds.
    std::memcpy(wide.data() + 2 * kNameChars, kept.data() + kNameChars,
                std::min(body, kFormA) - kNameChars);
    if (form) {
        std::string stored;
        for (size_t i = kFormA; i < kFormA + kFormChars && kept[i] != 0; ++i)
            stored += static_cast<char>(kept[i]);
        // The stored form name goes back through SettingsFieldName to UTF-8 and then to wide; a
        // name that fails to convert, or needs 32 or more wide characters, is dropped with its
        // DM_FORMNAME bit rather than written in part.
        const std::wstring name = Wide(console::SettingsFieldName(stored));
        if (name.empty() != stored.empty() || name.size() >= kFormChars)
            DropFormName(wide, offsetof(DEVMODEW, dmFields));
        else
            std::memcpy(wide.data() + kFormW, name.data(), name.size() * sizeof(wchar_t));
        // The fields after the form name move by 64 bytes in all.
        std::memcpy(wide.data() + kFormW + 2 * kFormChars, kept.data() + kFormA + kFormChars,
                    size - kFormA - kFormChars);
    }
    // The sizes are written last, over the narrow values the block copy put there; dmSize counts
    // only the public fields, and the extra bytes are appended after them.
    PutWord(wide, offsetof(DEVMODEW, dmSize), static_cast<uint16_t>(wideSize));
    PutWord(wide, offsetof(DEVMODEW, dmDriverExtra), static_cast<uint16_t>(extra));
    std::memcpy(wide.data() + wideSize, kept.data() + size, extra);
    return wide;
}

// Turns a DEVMODEW back into the code-page layout the settings keep; empty on the same kinds of
// short or inconsistent input as WideDevMode.
std::vector<uint8_t> NarrowDevMode(std::span<const uint8_t> wide) {
    if (wide.size() < kWideFixed) return {};
    const size_t size = Word(wide, offsetof(DEVMODEW, dmSize));
    if (size < kWideFixed || size > wide.size()) return {};
    const size_t extra =
        std::min<size_t>(Word(wide, offsetof(DEVMODEW, dmDriverExtra)), wide.size() - size);
    const bool form = size >= kFormW + 2 * kFormChars;
    const size_t body = form ? size : std::min(size, kFormW);
    // dmSize 220 with the form name gives keptSize 220 - 32 - 32 = 156; without it the body stops
    // at the wide form name and loses only the 32 bytes of the wider device name.
    const size_t keptSize = body - kNameChars - (form ? kFormChars : 0);
    std::vector<uint8_t> kept(keptSize + extra, 0);
    // Cut to the field a character at a time, as the system cuts the name in either layout.
    std::wstring device = WideField(wide, 0, kNameChars);
    std::string name = KeptField(device, kNameChars);
    // A device name that cannot be kept whole loses characters from its end, a whole surrogate
    // pair at a time, until its settings form fits with its zero; a name that never converts ends
    // empty and leaves the field zero.
    while (name.empty() && !device.empty()) {
        device.pop_back();
        if (!device.empty() && (device.back() & 0xFC00) == 0xD800) device.pop_back();
        name = KeptField(device, kNameChars);
    }
    std::memcpy(kept.data(), name.data(), name.size());
    std::memcpy(kept.data() + kNameChars, wide.data() + 2 * kNameChars,
                std::min(body, kFormW) - 2 * kNameChars);
    if (form) {
        const std::wstring formName = WideField(wide, kFormW, kFormChars);
        const std::string stored = KeptField(formName, kFormChars);
        // An unconvertible form name leaves the kept field zero and clears DM_FORMNAME, so the
        // DEVMODE no longer claims a form; an empty wide name keeps the bit as it was.
        if (stored.empty() && !formName.empty()) DropFormName(kept, offsetof(DEVMODEA, dmFields));
        std::memcpy(kept.data() + kFormA, stored.data(), stored.size());
        std::memcpy(kept.data() + kFormA + kFormChars, wide.data() + kFormW + 2 * kFormChars,
                    size - kFormW - 2 * kFormChars);
    }
    // As in WideDevMode, the sizes overwrite the wide values the block copy has just put there.
    PutWord(kept, offsetof(DEVMODEA, dmSize), static_cast<uint16_t>(keptSize));
    PutWord(kept, offsetof(DEVMODEA, dmDriverExtra), static_cast<uint16_t>(extra));
    std::memcpy(kept.data() + keptSize, wide.data() + size, extra);
    return kept;
}

namespace {

// The printer this file draws and spools for. Dc and Font are owned here: DeleteDc and DropFont
// release them, and SelectFont deletes the font it replaces. Spooler is a separate handle for RAW
// documents, opened and closed only by the spool entries.
struct Win32Printer {
    HDC Dc = nullptr;
    HFONT Font = nullptr;
    HANDLE Spooler = nullptr;
    // The printer the context draws for, which a DEVMODE given to it names.
    std::wstring Device;
    // The font's language flags for the glyph placement, asked once per font.
    DWORD LanguageFlags = 0;
    bool LanguageRead = false;
};
// Every entry of Win32Device acts on this record, so one printer context and one spooler handle
// exist at a time.
Win32Printer printer;

// Picks the index-th comma-separated field: for "winspool,P1,LPT1:" index 1 gives "P1"; an index
// past the last comma gives an empty string.
std::string Field(const std::string& names, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = names.find(',', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    const size_t end = names.find(',', start);
    return names.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A copy of a global block's bytes; empty for a null block or one that cannot be locked.
// GlobalSize can exceed what was asked for, so the copy may carry trailing bytes.
std::vector<uint8_t> BlockBytes(HGLOBAL block) {
    std::vector<uint8_t> bytes;
    if (block == nullptr) return bytes;
    const void* data = GlobalLock(block);
    if (data != nullptr) {
        bytes.assign(static_cast<const uint8_t*>(data),
                     static_cast<const uint8_t*>(data) + GlobalSize(block));
        GlobalUnlock(block);
    }
    return bytes;
}

// A new moveable block holding the bytes, for a dialog to read or replace; null for no bytes or
// when allocation fails. The caller frees it.
HGLOBAL BytesBlock(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (block == nullptr) return nullptr;
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// Turns a DEVNAMES block into "driver,device[,port]"; empty, with isDefault left true, when the
// block is too short for its header, and empty when the device name is.
std::string NamesFromDevNames(HGLOBAL block, bool& isDefault) {
    const std::vector<uint8_t> bytes = BlockBytes(block);
    isDefault = true;
    if (bytes.size() < sizeof(DEVNAMES)) return {};
    DEVNAMES header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // The offsets count wide characters.
    const auto text = [&](WORD offset) {
        std::wstring s;
        // Reads from the offset to the first zero or to the block's end, so an offset past the end
        // gives an empty string.
        for (size_t i = size_t{offset} * 2; i + 1 < bytes.size(); i += 2) {
            const wchar_t c = static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8);
            if (c == 0) break;
            s += c;
        }
        return console::FileNameFromWide(s);
    };
    isDefault = (header.wDefault & DN_DEFAULTPRN) != 0;
    const std::string driver = text(header.wDriverOffset), device = text(header.wDeviceOffset);
    if (device.empty()) return {};
    std::string names = driver + "," + device;
    const std::string port = text(header.wOutputOffset);
    if (!port.empty()) names += "," + port;
    return names;
}

// Builds a DEVNAMES block from "driver,device,port"; a missing field becomes an empty,
// zero-terminated string.
HGLOBAL DevNamesFromNames(const std::string& names) {
    // The text starts with zeros as long as the 8-byte header, 4 wide characters, so each offset,
    // counted in wide characters from the block's start, lands after it; the header is written
    // over those zeros at the end.
    std::vector<wchar_t> text(sizeof(DEVNAMES) / sizeof(wchar_t), 0);
    DEVNAMES header{};
    const auto add = [&](WORD& offset, const std::string& field) {
        offset = static_cast<WORD>(text.size());
        const std::wstring wide = Wide(field);
        text.insert(text.end(), wide.begin(), wide.end());
        text.push_back(0);
    };
    add(header.wDriverOffset, Field(names, 0));
    add(header.wDeviceOffset, Field(names, 1));
    add(header.wOutputOffset, Field(names, 2));
    std::vector<uint8_t> bytes(text.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.data(), bytes.size());
    std::memcpy(bytes.data(), &header, sizeof header);
    return BytesBlock(bytes);
}

// The port of an installed printer from its level-2 information, asked twice: first for the size,
// then into a buffer of that size. Empty when the printer cannot be opened or reports no port.
std::string PortOfPrinter(const std::string& device) {
    std::wstring name = Wide(device);
    HANDLE handle = nullptr;
    if (name.empty() || !OpenPrinterW(name.data(), &handle, nullptr)) return {};
    DWORD needed = 0;
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    std::string port;
    if (needed > 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        std::vector<BYTE> buffer(needed);
        if (GetPrinterW(handle, 2, buffer.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
            if (info->pPortName != nullptr) port = console::FileNameFromWide(info->pPortName);
        }
    }
    ClosePrinter(handle);
    return port;
}

// The driver's default DEVMODE for a printer, in the kept layout: DocumentPropertiesW with no mode
// gives the size it needs, and DM_OUT_BUFFER fills it. Empty when the printer cannot be opened or
// the driver refuses.
std::vector<uint8_t> DriverDevMode(std::string_view device) {
    std::wstring name = Wide(device);
    HANDLE handle = nullptr;
    if (name.empty() || !OpenPrinterW(name.data(), &handle, nullptr)) return {};
    std::vector<uint8_t> bytes;
    const LONG size = DocumentPropertiesW(nullptr, handle, name.data(), nullptr, nullptr, 0);
    if (size > 0) {
        std::vector<uint8_t> wide(static_cast<size_t>(size), 0);
        if (DocumentPropertiesW(nullptr, handle, name.data(),
                                reinterpret_cast<DEVMODEW*>(wide.data()), nullptr,
                                DM_OUT_BUFFER) == IDOK)
            bytes = NarrowDevMode(wide);
    }
    ClosePrinter(handle);
    return bytes;
}

// A search for the default printer that found none, kept until the printer list or the
// default printer changes (the system keeps both in the user's registry): each search asks the
// print system again, which can take seconds, and a host can ask to print with every line.
struct NoDefaultPrinter {
    HANDLE Changed = nullptr;  // signalled by a change of either key
    // Kept open once made, and re-armed on each remembered failure, as a registry notification
    // fires once per request.
    HKEY Keys[2] = {};
    // Known is set only when both keys were armed; Error is what DefaultPrinter reports until the
    // event fires.
    uint32_t Error = 0;
    bool Known = false;
};
NoDefaultPrinter noDefault;

constexpr const wchar_t* kPrinterListKeys[2] = {
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices",
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
};

// Remembers the failure when the change of the keys can be watched; else it is asked again.
void RememberNoDefaultPrinter(uint32_t error) {
    // The event is manual-reset and made once; it is cleared before arming, so a change signalled
    // for an earlier failure does not end this one at once.
    auto& m = noDefault;
    if (!m.Changed) m.Changed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m.Changed) return;
    ResetEvent(m.Changed);
    // Each key is watched with its subtree for name and value changes, signalling the event
    // asynchronously; any failure returns before Known is set, so the next search asks the print
    // system again.
    for (int i = 0; i < 2; ++i) {
        if (!m.Keys[i] &&
            RegCreateKeyExW(HKEY_CURRENT_USER, kPrinterListKeys[i], 0, nullptr, 0, KEY_NOTIFY,
                            nullptr, &m.Keys[i], nullptr) != ERROR_SUCCESS) {
            m.Keys[i] = nullptr;
            return;
        }
        if (RegNotifyChangeKeyValue(m.Keys[i], TRUE,
                                    REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                    m.Changed, TRUE) != ERROR_SUCCESS)
            return;
    }
    m.Error = error;
    m.Known = true;
}

// Fills the selection for the default printer; false with dialogError set when there is none.
bool DefaultPrinter(PrinterSelection& selection, uint32_t& dialogError) {
    if (noDefault.Known) {
        // A remembered failure stands while the event is unsignalled; once signalled, the search
        // runs again.
        if (WaitForSingleObject(noDefault.Changed, 0) == WAIT_TIMEOUT) {
            dialogError = noDefault.Error;
            return false;
        }
        noDefault.Known = false;
    }
    // A failure here, including a name longer than 512 characters, falls through to the dialog's
    // answer.
    wchar_t wide[512];
    DWORD size = 512;
    const std::string name = GetDefaultPrinterW(wide, &size) ? console::FileNameFromWide(wide) : "";
    if (!name.empty()) {
        // The system's answer names no driver or port, so the driver field is "winspool" and the
        // port is looked up separately.
        selection.Names = "winspool," + name;
        const std::string port = PortOfPrinter(name);
        if (!port.empty()) selection.Names += "," + port;
        selection.IsDefault = true;
        selection.DevMode = DriverDevMode(name);
        return true;
    }
    // PD_RETURNDEFAULT makes PrintDlgW hand back the default printer's blocks without showing a
    // dialog.
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.Flags = PD_RETURNDEFAULT;
    if (!PrintDlgW(&dialog)) {
        dialogError = CommDlgExtendedError();
        // PrintDlgW can fail with no extended error; that case is reported as no default printer.
        if (dialogError == 0) dialogError = PDERR_NODEFAULTPRN;
        RememberNoDefaultPrinter(dialogError);
        return false;
    }
    selection.Names = NamesFromDevNames(dialog.hDevNames, selection.IsDefault);
    selection.DevMode = NarrowDevMode(BlockBytes(dialog.hDevMode));
    // The dialog allocated both blocks; they are freed once copied into the selection.
    GlobalFree(dialog.hDevNames);
    GlobalFree(dialog.hDevMode);
    return !selection.Names.empty();
}

// Shows the print or print-setup dialog over the terminal window, seeded with the selection.
// Returns 0 when the user confirms, after replacing the selection and printToFile; 1 when the user
// cancels, as CommDlgExtendedError then gives 0; any other value is the dialog's error.
uint32_t SetupDialog(PrinterSelection& selection, bool& printToFile, bool setupOnly) {
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = console::TerminalWindowHandle();
    dialog.hDevNames = selection.Names.empty() ? nullptr : DevNamesFromNames(selection.Names);
    // The kept DEVMODE is widened with the device name from the names; a null block, for an empty
    // or short DEVMODE, lets the dialog start from the printer's defaults.
    dialog.hDevMode = BytesBlock(WideDevMode(selection.DevMode, Wide(Field(selection.Names, 1))));
    // Copies and collation are kept in the DEVMODE, not in nCopies, so they reach the driver with
    // the rest of the settings.
    dialog.Flags = PD_NOSELECTION | PD_NOPAGENUMS | PD_COLLATE | PD_USEDEVMODECOPIESANDCOLLATE;
    if (printToFile) dialog.Flags |= PD_PRINTTOFILE;
    if (setupOnly) dialog.Flags |= PD_PRINTSETUP;
    dialog.nCopies = 1;
    uint32_t result = 0;
    if (PrintDlgW(&dialog)) {
        selection.DevMode = NarrowDevMode(BlockBytes(dialog.hDevMode));
        selection.Names = NamesFromDevNames(dialog.hDevNames, selection.IsDefault);
        printToFile = (dialog.Flags & PD_PRINTTOFILE) != 0;
    } else {
        const DWORD error = CommDlgExtendedError();
        result = error == 0 ? 1 : error;
    }
    // The dialog may have replaced the blocks passed in; whichever ones the structure holds now
    // are freed, on success and failure alike.
    if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
    if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
    return result;
}

// The stock font is selected before the delete, so the context never holds a deleted font.
// LanguageRead is cleared even with no font, so the next placement asks the context again.
void DropFont() {
    printer.LanguageRead = false;
    if (printer.Font == nullptr) return;
    if (printer.Dc) SelectObject(printer.Dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(printer.Font);
    printer.Font = nullptr;
}

// Creates the context for names field 1 with the selection's DEVMODE; an empty driver field 0
// becomes "winspool", and a DEVMODE that does not convert is passed as null.
bool CreateDc(const PrinterSelection& selection) {
    const std::string driver = Field(selection.Names, 0);
    const std::wstring device = Wide(Field(selection.Names, 1));
    if (device.empty()) return false;
    const std::vector<uint8_t> devMode = WideDevMode(selection.DevMode, device);
    const auto* dm = devMode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devMode.data());
    printer.Dc =
        CreateDCW(driver.empty() ? L"winspool" : Wide(driver).c_str(), device.c_str(), nullptr, dm);
    // Device is kept only for a made context; ResetDC names its DEVMODE by it.
    printer.Device = printer.Dc != nullptr ? device : std::wstring();
    return printer.Dc != nullptr;
}

void DeleteDc() {
    // The font goes first, while the context it is selected into still exists.
    DropFont();
    if (printer.Dc) DeleteDC(printer.Dc);
    printer.Dc = nullptr;
    printer.Device.clear();
}

DeviceCaps Caps() {
    DeviceCaps caps;
    // Without a context, the default DeviceCaps comes back.
    if (printer.Dc == nullptr) return caps;
    caps.DpiX = GetDeviceCaps(printer.Dc, LOGPIXELSX);
    caps.DpiY = GetDeviceCaps(printer.Dc, LOGPIXELSY);
    caps.HorzRes = GetDeviceCaps(printer.Dc, HORZRES);
    caps.VertRes = GetDeviceCaps(printer.Dc, VERTRES);
    caps.PhysWidth = GetDeviceCaps(printer.Dc, PHYSICALWIDTH);
    caps.PhysHeight = GetDeviceCaps(printer.Dc, PHYSICALHEIGHT);
    caps.OffsetX = GetDeviceCaps(printer.Dc, PHYSICALOFFSETX);
    caps.OffsetY = GetDeviceCaps(printer.Dc, PHYSICALOFFSETY);
    caps.Colours = GetDeviceCaps(printer.Dc, NUMCOLORS);
    return caps;
}

// Starts a document on the context, into the named file when output is given; false with the
// system error otherwise.
bool StartDocument(std::string_view docName, std::string_view output, uint32_t& error) {
    if (printer.Dc == nullptr) return false;
    const std::wstring name = Wide(docName), file = Wide(output);
    // A file name that is not UTF-8 is refused rather than printed to another file.
    if (file.empty() && !output.empty()) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = name.c_str();
    info.lpszOutput = file.empty() ? nullptr : file.c_str();
    // Text backgrounds start transparent; SetColors changes this per colour.
    SetBkMode(printer.Dc, TRANSPARENT);
    if (StartDocW(printer.Dc, &info) > 0) return true;
    error = GetLastError();
    return false;
}

// A face name the system gives, in the ANSI code page exactly; empty when that page cannot
// spell it (its best fit would be another face's name).
std::string SpeltFace(const wchar_t* face) {
    std::string spelt;
    const std::u16string wide(reinterpret_cast<const char16_t*>(face), wcslen(face));
    return platform::CurrentSystem().WideToAnsiExact(wide, spelt) ? spelt : std::string();
}

// Makes a font from the request and selects it; got receives the metrics and face the printer
// actually took. False, with the old font kept, without a context or when creation fails.
bool SelectFont(const FontRequest& r, FontMetrics& got) {
    if (printer.Dc == nullptr) return false;
    // Face names are kept in the ANSI code page and given to the system wide.
    const std::u16string face16 = platform::CurrentSystem().AnsiToWide(r.Face);
    const std::wstring wideFace(face16.begin(), face16.end());
    // The escapement also serves as orientation, so characters turn with the baseline; an empty
    // face leaves the choice to the font mapper.
    HFONT font = CreateFontW(r.Height, r.Width, r.Escapement, r.Escapement, r.Weight, r.Italic,
                             r.Underline, FALSE, r.Charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             r.Face.empty() ? nullptr : wideFace.c_str());
    if (font == nullptr) return false;
    SelectObject(printer.Dc, font);
    // The old font is deleted only after the new one is selected; the language flags belong to the
    // font, so they are read again.
    if (printer.Font) DeleteObject(printer.Font);
    printer.Font = font;
    printer.LanguageRead = false;
    TEXTMETRICA metrics{};
    GetTextMetricsA(printer.Dc, &metrics);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(printer.Dc, LF_FACESIZE, face);
    got.Height = metrics.tmHeight;
    got.Ascent = metrics.tmAscent;
    got.AveCharWidth = metrics.tmAveCharWidth;
    got.Charset = metrics.tmCharSet;
    got.PitchAndFamily = metrics.tmPitchAndFamily;
    // The face the printer took, read wide: one the page cannot spell is named by no face the
    // program asks for, and reads as none rather than as its best fit.
    got.Face = SpeltFace(face);
    return true;
}

// The state DeviceFontProc shares with FindDeviceFont: the wanted face and cell size in, the first
// matching face out, and a count of faces seen.
struct FontSearch {
    std::string Face;
    int32_t Height, Width;
    std::string Found;
    int Seen = 0;
};

int CALLBACK DeviceFontProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type,
                            LPARAM data) {
    auto* search = reinterpret_cast<FontSearch*>(data);
    // A printer may list thousands of faces; the search stops after a bounded number.
    if (++search->Seen > 4096) return 0;
    // Only device raster fonts are matched. The TMPF_FIXED_PITCH bit is set for variable pitch, so
    // a clear bit means fixed. A face matches when its height is at most the wanted one and its
    // average width equals it exactly; with a face given, only its first four letters must agree,
    // in any case.
    const bool raster = (type & RASTER_FONTTYPE) != 0 && (type & DEVICE_FONTTYPE) != 0;
    const bool fixed = (metrics->tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
    if (!raster || !fixed || metrics->tmHeight > search->Height ||
        metrics->tmAveCharWidth != search->Width)
        return 1;
    const std::string face = SpeltFace(font->lfFaceName);
    if (face.empty()) return 1;
    if (!search->Face.empty() && _strnicmp(face.c_str(), search->Face.c_str(), 4) != 0) return 1;
    // Returning 0 ends the enumeration at the first match, which is the face returned.
    search->Found = face;
    return 0;
}

// The face of a device font fitting a text cell; empty when none does, none can be spelt, or there
// is no context.
std::string FindDeviceFont(std::string_view face, int32_t height, int32_t width) {
    if (printer.Dc == nullptr) return {};
    FontSearch search{std::string(face), height, width, {}, 0};
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(printer.Dc, &wanted, reinterpret_cast<FONTENUMPROCW>(DeviceFontProc),
                        reinterpret_cast<LPARAM>(&search), 0);
    return search.Found;
}

// Collects each distinct fixed-pitch outline face once.
int CALLBACK FixedFaceProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type,
                           LPARAM data) {
    auto* faces = reinterpret_cast<std::vector<std::string>*>(data);
    // Variable pitch, raster faces and the vertical "@" faces cannot print text on a grid; a face
    // the ANSI code page cannot spell could be asked for by no name the settings keep.
    const bool fixed = (metrics->tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
    const bool raster = (type & RASTER_FONTTYPE) != 0;
    const std::string face = SpeltFace(font->lfFaceName);
    if (fixed && !raster && !face.empty() && face[0] != '@' &&
        std::find(faces->begin(), faces->end(), face) == faces->end())
        faces->push_back(face);
    // Enumeration ends once 256 faces have been collected.
    return faces->size() < 256 ? 1 : 0;
}

std::vector<std::string> FixedPitchFaces() {
    std::vector<std::string> faces;
    if (printer.Dc == nullptr) return faces;
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(printer.Dc, &wanted, reinterpret_cast<FONTENUMPROCW>(FixedFaceProc),
                        reinterpret_cast<LPARAM>(&faces), 0);
    return faces;
}

// A back colour of white, 0xFFFFFF, is taken as no background: text is drawn transparent, so what
// lies under it shows.
void SetColors(uint32_t text, uint32_t back) {
    if (printer.Dc == nullptr) return;
    SetTextColor(printer.Dc, text);
    SetBkColor(printer.Dc, back);
    SetBkMode(printer.Dc, back == 0xFFFFFF ? TRANSPARENT : OPAQUE);
}

// Draws UTF-16 text at a point; advances are used as per-code-unit spacing only when there is one
// for each, otherwise the font's own spacing applies.
bool DrawTextAt(int32_t x, int32_t y, std::u16string_view text, std::span<const int32_t> advances) {
    if (printer.Dc == nullptr) return false;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const UINT n = static_cast<UINT>(text.size());
    if (!advances.empty() && advances.size() == text.size()) {
        std::vector<INT> dx(advances.begin(), advances.end());
        return ExtTextOutW(printer.Dc, x, y, 0, nullptr, wide, n, dx.data()) != FALSE;
    }
    return TextOutW(printer.Dc, x, y, wide, static_cast<int>(n)) != FALSE;
}

// Glyphs of a placed text in display order, with their advances.
struct Placement {
    std::vector<WCHAR> Glyphs;
    std::vector<INT> Dx;
    std::vector<UINT> Order;  // the display position of each character
    // Count is the number of glyphs placed, at most the text's length.
    UINT Count = 0;
};

// Cached per font: SelectFont, DropFont and the context swaps clear LanguageRead.
DWORD LanguageFlags() {
    if (!printer.LanguageRead) {
        const DWORD flags = GetFontLanguageInfo(printer.Dc);
        // The run is placed because it holds a right-to-left script, so it is reordered even
        // when the font does not announce the script.
        printer.LanguageFlags = (flags == GCP_ERROR ? 0 : flags & FLI_MASK) | GCP_REORDER;
        printer.LanguageRead = true;
    }
    return printer.LanguageFlags;
}

// Empty results for n characters, and the placement's answer pointed at them (the wide and
// the code-page forms of the answer differ only in their string members).
template <typename Results>
Results PrepareResults(Placement& p, size_t n) {
    // The arrays are sized for one glyph per character, and nGlyphs tells the system that room.
    p.Glyphs.assign(n, 0);
    p.Dx.assign(n, 0);
    p.Order.assign(n, 0);
    p.Count = 0;
    Results r{};
    r.lStructSize = sizeof r;
    r.lpOrder = p.Order.data();
    r.lpDx = p.Dx.data();
    r.lpGlyphs = p.Glyphs.data();
    r.nGlyphs = static_cast<UINT>(n);
    return r;
}

// Places the text with the wide call; true when at least one glyph was placed and no more than
// there are characters.
bool PlaceWide(std::u16string_view text, DWORD flags, Placement& p) {
    GCP_RESULTSW r = PrepareResults<GCP_RESULTSW>(p, text.size());
    if (GetCharacterPlacementW(printer.Dc, reinterpret_cast<const wchar_t*>(text.data()),
                               static_cast<int>(text.size()), 0, &r, flags) == 0)
        return false;
    p.Count = r.nGlyphs;
    return p.Count > 0 && p.Count <= text.size();
}

// The placement again in the script's own code page, through a font of the script's charset
// (its glyphs belong to that font, which stays selected for drawing them); the font is
// handed back, or null when the text has no form in that code page.
HFONT PlaceInCodePage(std::u16string_view text, bool arabic, DWORD flags, Placement& p) {
    // Code page 1256 for Arabic, 1255 for Hebrew. The text must convert without loss and one byte
    // per code unit, so the byte placement's order and glyphs line up with the characters.
    bool lossy = false;
    const std::string bytes = platform::WideToBytes(arabic ? 1256 : 1255, text, &lossy);
    LOGFONTW face{};
    if (lossy || bytes.size() != text.size() || printer.Font == nullptr ||
        GetObjectW(printer.Font, sizeof face, &face) == 0)
        return nullptr;
    // A copy of the current print font differing only in its charset.
    face.lfCharSet = arabic ? ARABIC_CHARSET : HEBREW_CHARSET;
    HFONT font = CreateFontIndirectW(&face);
    if (font == nullptr) return nullptr;
    SelectObject(printer.Dc, font);
    GCP_RESULTSA r = PrepareResults<GCP_RESULTSA>(p, bytes.size());
    if (GetCharacterPlacementA(printer.Dc, bytes.c_str(), static_cast<int>(bytes.size()), 0, &r,
                               flags) != 0) {
        p.Count = r.nGlyphs;
        if (p.Count > 0 && p.Count <= text.size()) return font;
    }
    // On failure the print font is selected again before the script font is deleted.
    SelectObject(printer.Dc, printer.Font);
    DeleteObject(font);
    return nullptr;
}

// Some systems give the display order of the characters but leave the glyphs, and their
// advances, in reading order: such glyphs are moved to the places the order gives them.
void ShowGlyphsInDisplayOrder(std::u16string_view text, Placement& p) {
    const size_t n = text.size();
    // Order must be a permutation of 0 to n - 1; otherwise the glyphs are left as placed.
    std::vector<bool> taken(n, false);
    for (size_t i = 0; i < n; ++i) {
        if (p.Order[i] >= n || taken[p.Order[i]]) return;
        taken[p.Order[i]] = true;
    }
    std::vector<WORD> own(n, 0);
    // The font's own glyph indices in reading order, to tell which order the placed glyphs are in.
    if (GetGlyphIndicesW(printer.Dc, reinterpret_cast<const wchar_t*>(text.data()),
                         static_cast<int>(n), own.data(), 0) == GDI_ERROR)
        return;
    bool readingOrder = true, displayOrder = true;
    for (size_t i = 0; i < n; ++i) {
        readingOrder = readingOrder && p.Glyphs[i] == own[i];
        displayOrder = displayOrder && p.Glyphs[p.Order[i]] == own[i];
    }
    // Glyphs are moved only when they match reading order and not display order. With Order {2, 1,
    // 0} and glyphs equal to own, character 0's glyph goes to slot 2 and character 2's to slot 0,
    // each taking its advance along.
    if (!readingOrder || displayOrder) return;
    std::vector<WCHAR> shown(n, 0);
    std::vector<INT> dx(n, 0);
    for (size_t i = 0; i < n; ++i) {
        shown[p.Order[i]] = p.Glyphs[i];
        dx[p.Order[i]] = p.Dx[i];
    }
    p.Glyphs = std::move(shown);
    p.Dx = std::move(dx);
}

// Draws text holding a right-to-left script by placing its glyphs and drawing them by glyph index;
// false for no context, empty text, a placement that fails both ways, or a failed draw.
bool DrawPlacedText(int32_t x, int32_t y, std::u16string_view text,
                    std::span<const int32_t> advances, bool rightToLeft, bool arabic) {
    if (printer.Dc == nullptr || text.empty()) return false;
    const DWORD flags = LanguageFlags();
    const UINT align = GetTextAlign(printer.Dc);
    // Right-to-left reading is set only while the placement is computed; the alignment is restored
    // before drawing.
    if (rightToLeft) SetTextAlign(printer.Dc, align | TA_RTLREADING);
    Placement p;
    HFONT scriptFont = nullptr;
    bool placed = PlaceWide(text, flags, p);
    // The wide placement is tried first, the script's code page only when it fails.
    if (!placed) {
        scriptFont = PlaceInCodePage(text, arabic, flags, p);
        placed = scriptFont != nullptr;
    }
    SetTextAlign(printer.Dc, align);
    bool drawn = false;
    if (placed) {
        // Reordering needs one glyph per character.
        if (p.Count == text.size()) ShowGlyphsInDisplayOrder(text, p);
        // Cells of a fixed pitch are given in reading order: each goes to the glyph its
        // character is shown with, when every character has a glyph of its own.
        if (advances.size() == text.size() && p.Count == text.size()) {
            // Slots start at -1; a slot two characters claim keeps the first advance, and the
            // given advances replace the placement's only when every slot was filled. For Order
            // {1, 0} and advances {10, 12}, dx becomes {12, 10}.
            std::vector<INT> dx(text.size(), -1);
            for (size_t i = 0; i < text.size(); ++i)
                if (p.Order[i] < dx.size() && dx[p.Order[i]] < 0) dx[p.Order[i]] = advances[i];
            if (std::find(dx.begin(), dx.end(), -1) == dx.end()) p.Dx = std::move(dx);
        }
        drawn = ExtTextOutW(printer.Dc, x, y, ETO_GLYPH_INDEX, nullptr, p.Glyphs.data(), p.Count,
                            p.Dx.data()) != FALSE;
    }
    // The script font, still selected since PlaceInCodePage chose it, is swapped back out for the
    // print font and deleted after drawing.
    if (scriptFont != nullptr) {
        SelectObject(printer.Dc, printer.Font);
        DeleteObject(scriptFont);
    }
    return drawn;
}

// Width in device units of the text in the selected font; -1 without a context or when the system
// call fails.
int32_t TextWidth(std::u16string_view text) {
    if (printer.Dc == nullptr) return -1;
    SIZE size{};
    if (!GetTextExtentPoint32W(printer.Dc, reinterpret_cast<const wchar_t*>(text.data()),
                               static_cast<int>(text.size()), &size))
        return -1;
    return size.cx;
}

// True when the driver answers QUERYESCSUPPORT for PASSTHROUGH.
bool HasPassthrough() {
    if (printer.Dc == nullptr) return false;
    int escape = PASSTHROUGH;
    return ExtEscape(printer.Dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<LPCSTR>(&escape),
                     0, nullptr) > 0;
}

// Sends raw bytes into the print stream through PASSTHROUGH: a two-byte little-endian count comes
// first, then at most 65535 bytes; the buffer's other bytes stay zero. Returns the escape's
// result, or -1 without a context.
int32_t Passthrough(std::string_view bytes) {
    if (printer.Dc == nullptr) return -1;
    std::vector<char> buffer(bytes.size() + 4, 0);
    const auto count = static_cast<uint16_t>(std::min<size_t>(bytes.size(), 0xFFFF));
    buffer[0] = static_cast<char>(count & 0xFF);
    buffer[1] = static_cast<char>(count >> 8);
    std::memcpy(buffer.data() + 2, bytes.data(), count);
    return Escape(printer.Dc, PASSTHROUGH, 0, buffer.data(), nullptr);
}

// Loads the metafile only to read its size at the given resolution; no context is needed, and the
// handle is freed at once.
bool MeasureMetafileFile(std::string_view name, int32_t resolution, int32_t& width, int32_t& height) {
    HENHMETAFILE handle = nullptr;
    PictureSize size;
    if (!LoadMetafile(name, handle, size, resolution)) return false;
    DeleteEnhMetaFile(handle);
    width = size.Width;
    height = size.Height;
    return true;
}

bool DrawMetafileFile(std::string_view name, int32_t resolution, PixelRect dst) {
    if (printer.Dc == nullptr) return false;
    HENHMETAFILE handle = nullptr;
    PictureSize size;
    if (!LoadMetafile(name, handle, size, resolution)) return false;
    const RECT rect{dst.X, dst.Y, dst.X + dst.Width, dst.Y + dst.Height};
    return PlayMetafile(handle, printer.Dc, rect, true);
}

// Fills [x, x + width) by [y, y + height) with a colour.
bool FillBar(int32_t x, int32_t y, int32_t width, int32_t height, COLORREF colour) {
    // An empty or negative bar draws nothing and counts as success, so a frame on a zero-sized
    // side does not fail the rectangle.
    if (width <= 0 || height <= 0) return true;
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT rect{x, y, x + width, y + height};
    const bool ok = ::FillRect(printer.Dc, &rect, brush) != 0;
    DeleteObject(brush);
    return ok;
}

// The frame is four bars inside the rectangle, not a wide pen: a driver may centre such a pen on
// the outline, and half of it would then cover what lies around the rectangle.
bool FillRect(PixelRect r, uint32_t fill, int32_t frameWidth) {
    if (printer.Dc == nullptr) return false;
    if (!FillBar(r.X, r.Y, r.Width, r.Height, fill)) return false;
    if (frameWidth <= 0) return true;
    // The frame width is capped at half of each side, rounded up, so no bar reaches outside the
    // rectangle: a 5 by 3 rectangle with frame 4 gets bars 2 wide.
    const int32_t w = std::min({frameWidth, (r.Width + 1) / 2, (r.Height + 1) / 2});
    // All four bars are black, whatever the fill.
    return FillBar(r.X, r.Y, r.Width, w, RGB(0, 0, 0)) &&
           FillBar(r.X, r.Y + r.Height - w, r.Width, w, RGB(0, 0, 0)) &&
           FillBar(r.X, r.Y, w, r.Height, RGB(0, 0, 0)) &&
           FillBar(r.X + r.Width - w, r.Y, w, r.Height, RGB(0, 0, 0));
}

// A printer's driver measures no glyph outlines and mixes no raster operations, which the
// glyph drawer needs: the cell is drawn at the page's resolution on a memory bitmap, in the
// print font, and copied onto the page.
bool DrawGlyphCellOnPage(std::u16string_view chars, PixelRect cell, int mode,
                         console::FontBank& bank, const console::UnicodeRangeTable* ranges) {
    // Cells over 4096 pixels a side are refused, bounding the bitmap; at most kMaxCellCodeUnits
    // code units are drawn.
    if (printer.Dc == nullptr || chars.empty() || cell.Width <= 0 || cell.Height <= 0 ||
        cell.Width > 4096 || cell.Height > 4096)
        return false;
    const auto count = static_cast<int32_t>(
        std::min<size_t>(chars.size(), static_cast<size_t>(console::kMaxCellCodeUnits)));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cell.Width;
    // A negative height makes the bitmap top-down, its first row at the top as on the page.
    info.bmiHeader.biHeight = -cell.Height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    HDC memory = CreateCompatibleDC(nullptr);
    if (memory == nullptr) return false;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    LOGFONTW face{};
    HFONT font = nullptr;
    // A new font from the description of whatever font the printer context has selected, so the
    // memory context draws in the same face and size.
    if (GetObjectW(GetCurrentObject(printer.Dc, OBJ_FONT), sizeof face, &face))
        font = CreateFontIndirectW(&face);
    bool ok = false;
    if (bitmap != nullptr && bits != nullptr && font != nullptr) {
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        HGDIOBJ oldFont = SelectObject(memory, font);
        // The cell starts white and is copied with SRCCOPY, so it covers whatever was on the page
        // beneath it.
        PatBlt(memory, 0, 0, cell.Width, cell.Height, WHITENESS);
        const RECT box{0, 0, cell.Width, cell.Height};
        // The coverage is the font's as the bitmap has it; a driver may report its own.
        console::UnicodeRangeTable own;
        const console::UnicodeRangeTable* coverage =
            console::ReadFontRanges(memory, own) ? &own : ranges;
        console::DrawGlyphCellFrom(memory, chars.data(), count, box, GetTextColor(printer.Dc), mode,
                                   bank, coverage);
        // GdiFlush makes sure the drawing has reached the bitmap's bits before they are copied.
        GdiFlush();
        ok = StretchDIBits(printer.Dc, cell.X, cell.Y, cell.Width, cell.Height, 0, 0, cell.Width,
                           cell.Height, bits, &info, DIB_RGB_COLORS, SRCCOPY) != GDI_ERROR;
        SelectObject(memory, oldFont);
        SelectObject(memory, oldBitmap);
    }
    // Each object is released on every path, including those where creation partly failed.
    if (font != nullptr) DeleteObject(font);
    if (bitmap != nullptr) DeleteObject(bitmap);
    DeleteDC(memory);
    return ok;
}

// Measured on a memory context in a copy of the print font, as the cell is drawn.
int32_t GlyphCellWidthOnPage(char16_t ch, int mode, console::FontBank& bank,
                             const console::UnicodeRangeTable* ranges) {
    // -1 without a context, a memory context or a font copy.
    if (printer.Dc == nullptr) return -1;
    HDC memory = CreateCompatibleDC(nullptr);
    if (memory == nullptr) return -1;
    LOGFONTW face{};
    HFONT font = nullptr;
    if (GetObjectW(GetCurrentObject(printer.Dc, OBJ_FONT), sizeof face, &face))
        font = CreateFontIndirectW(&face);
    int32_t width = -1;
    if (font != nullptr) {
        HGDIOBJ oldFont = SelectObject(memory, font);
        console::UnicodeRangeTable own;
        const console::UnicodeRangeTable* coverage =
            console::ReadFontRanges(memory, own) ? &own : ranges;
        width = console::GlyphCellWidthFrom(memory, ch, mode, bank, coverage);
        SelectObject(memory, oldFont);
        DeleteObject(font);
    }
    DeleteDC(memory);
    return width;
}

// Draws a packed DIB, with header, colour table and pixels in one block, from src to dst; false
// when the block is too short for what its header describes.
bool StretchDib(std::span<const uint8_t> dib, PixelRect dst, PixelRect src) {
    if (printer.Dc == nullptr || dib.size() < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    // The colour table has biClrUsed entries, or 2 to the bit count when that is 0 at 8 bits or
    // fewer, 4 bytes each; BI_BITFIELDS adds three 4-byte masks. A 40-byte header at 8 bits with
    // biClrUsed 0 puts the pixels at 40 + 256 * 4 = 1064.
    size_t colours = header.biClrUsed;
    if (colours == 0 && header.biBitCount <= 8) colours = size_t{1} << header.biBitCount;
    size_t offset = size_t{header.biSize} + colours * 4;
    if (header.biCompression == BI_BITFIELDS) offset += 12;
    // GDI reads every row the header describes, so the block must hold them all.
    const bool runLengths = header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4;
    // Run-length data takes the size the header states; other data the size DibImageBytes gives
    // for its depth, width and height.
    const uint64_t need = runLengths
                              ? header.biSizeImage
                              : DibImageBytes(header.biBitCount, header.biWidth, header.biHeight);
    if (offset >= dib.size() || need == 0 || need > dib.size() - offset) return false;
    return StretchDIBits(printer.Dc, dst.X, dst.Y, dst.Width, dst.Height, src.X, src.Y, src.Width,
                         src.Height, dib.data() + offset,
                         reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS,
                         SRCCOPY) != GDI_ERROR;
}

// Opens the named printer for RAW spooling into printer.Spooler, which is null after any failure;
// an empty or non-UTF-8 name gets ERROR_INVALID_PRINTER_NAME.
bool SpoolOpen(std::string_view name, uint32_t& error) {
    std::wstring printerName = Wide(name);
    if (printerName.empty()) {
        error = ERROR_INVALID_PRINTER_NAME;
        printer.Spooler = nullptr;
        return false;
    }
    if (!OpenPrinterW(printerName.data(), &printer.Spooler, nullptr)) {
        error = GetLastError();
        printer.Spooler = nullptr;
        return false;
    }
    return true;
}

bool SpoolStartDoc(std::string_view docName) {
    std::wstring name = Wide(docName);
    // RAW hands the bytes to the printer unchanged; the type is a writable array because
    // DOC_INFO_1W takes non-const strings.
    wchar_t dataType[] = L"RAW";
    DOC_INFO_1W info{name.data(), nullptr, dataType};
    return printer.Spooler &&
           StartDocPrinterW(printer.Spooler, 1, reinterpret_cast<LPBYTE>(&info)) != 0;
}

// Whether a name is a device rather than a file: anything under \\.\, PRN, or COM or LPT followed
// only by digits, in any case, with one trailing colon allowed. "lpt1:" and "Com12" are devices;
// "COM" and "COM1X" are not.
bool IsDeviceName(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (upper.rfind("\\\\.\\", 0) == 0) return true;
    if (!upper.empty() && upper.back() == ':') upper.pop_back();
    return upper == "PRN" ||
           (upper.size() >= 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
            upper.find_first_not_of("0123456789", 3) == std::string::npos);
}

// Opens a file or device for raw writing with no sharing: devices must already exist, files are
// created or emptied. The critical-error flag makes a failing device return an error instead of
// showing the system's error box. Returns the handle as an integer, or -1 with error set.
intptr_t RawOpen(std::string_view name, uint32_t& error) {
    std::string path(name);
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
    // A device's trailing colon is removed before opening, so "LPT1:" opens as "LPT1".
    if (IsDeviceName(path) && path.back() == ':') path.pop_back();
    const DWORD disposition = IsDeviceName(path) ? OPEN_EXISTING : CREATE_ALWAYS;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return -1;
    }
    return reinterpret_cast<intptr_t>(file);
}

// One WriteFile call: written gets the bytes it took, which can be fewer than asked, and error is
// 0 on success.
bool RawWrite(intptr_t handle, std::string_view bytes, uint32_t& written, uint32_t& error) {
    DWORD n = 0;
    const BOOL ok = WriteFile(reinterpret_cast<HANDLE>(handle), bytes.data(),
                              static_cast<DWORD>(bytes.size()), &n, nullptr);
    written = n;
    error = ok ? 0 : GetLastError();
    return ok != FALSE;
}

// Prepares a serial port: a 1000 ms total write timeout where the port supports total timeouts,
// then the line settings. The report tells which step the port refused, and keeps its defaults
// when the state cannot be read.
RawSerialReport RawSerialSetup(intptr_t handle, const RawPortSettings& settings) {
    HANDLE port = reinterpret_cast<HANDLE>(handle);
    RawSerialReport report;
    // The properties are asked with room for at least a whole COMMPROP, then
    // with the length the driver reports.
    std::vector<uint8_t> buffer(std::max<size_t>(64, sizeof(COMMPROP)), 0);
    auto* props = reinterpret_cast<COMMPROP*>(buffer.data());
    props->wPacketLength = static_cast<WORD>(buffer.size());
    bool known = GetCommProperties(port, props) != FALSE;
    // A driver wanting more room reports its packet length; the call is then repeated with a
    // buffer that large.
    if (known && props->wPacketLength > buffer.size()) {
        const WORD length = props->wPacketLength;
        buffer.assign(length, 0);
        props = reinterpret_cast<COMMPROP*>(buffer.data());
        props->wPacketLength = length;
        known = GetCommProperties(port, props) != FALSE;
    }
    COMMTIMEOUTS timeouts{};
    if (GetCommTimeouts(port, &timeouts)) {
        // Only the constant part changes; the other timeouts keep the port's values.
        timeouts.WriteTotalTimeoutConstant = 1000;
        if (known && (props->dwProvCapabilities & PCF_TOTALTIMEOUTS) &&
            !SetCommTimeouts(port, &timeouts))
            report.TimeoutsRefused = true;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) return report;
    dcb.BaudRate = settings.BaudRate;
    // The DCB's 32-bit flag word follows DCBlength and BaudRate at byte 8; settings.Flags is
    // copied over it whole.
    std::memcpy(reinterpret_cast<uint8_t*>(&dcb) + 8, &settings.Flags, 4);
    dcb.ByteSize = settings.ByteSize;
    dcb.StopBits = settings.StopBits;
    dcb.Parity = settings.Parity;
    // The flow-control limits and characters, the EOF and event characters are fixed values, and
    // the reserved words are zeroed.
    dcb.XonLim = 512;
    dcb.XoffLim = 512;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.EofChar = 0x7E;
    dcb.EvtChar = static_cast<char>(0xFF);
    dcb.wReserved = 0;
    dcb.wReserved1 = 0;
    report.Result = SetCommState(port, &dcb) ? RawSerialResult::Set : RawSerialResult::StateRefused;
    return report;
}

// The table handed to SetPrintDevice. Every entry shares the printer record, so the drawing
// entries act on whichever context CreateDC or BeginPrinterDrawingOn last put there.
PrintDevice Win32Device() {
    PrintDevice d{};
    d.DefaultPrinter = DefaultPrinter;
    d.DeviceDevMode = DriverDevMode;
    d.SetupDialog = SetupDialog;
    d.PrinterPort = [](std::string_view device) { return PortOfPrinter(std::string(device)); };
    d.CreateDC = CreateDc;
    d.DeleteDC = DeleteDc;
    d.HasPassthrough = HasPassthrough;
    d.Caps = Caps;
    d.StartDoc = StartDocument;
    // The page and document entries report false without a context.
    d.StartPage = [](uint32_t& error) {
        if (printer.Dc && StartPage(printer.Dc) > 0) return true;
        error = GetLastError();
        return false;
    };
    d.EndPage = [] { return printer.Dc && EndPage(printer.Dc) > 0; };
    d.EndDoc = [] { return printer.Dc && EndDoc(printer.Dc) > 0; };
    d.AbortDoc = [] {
        if (printer.Dc) AbortDoc(printer.Dc);
    };
    d.ResetDC = [](std::span<const uint8_t> devMode) {
        // A DEVMODE shorter than 68 bytes, the fixed part up to dmCollate, is refused. The font is
        // dropped first, so one must be selected again after the reset; the DEVMODE is widened
        // with the device name CreateDc recorded.
        if (printer.Dc == nullptr || devMode.size() < 68) return false;
        DropFont();
        const std::vector<uint8_t> wide = WideDevMode(devMode, printer.Device);
        return !wide.empty() &&
               ResetDCW(printer.Dc, reinterpret_cast<const DEVMODEW*>(wide.data())) != nullptr;
    };
    d.SelectFont = SelectFont;
    d.FindDeviceFont = FindDeviceFont;
    d.FixedPitchFaces = FixedPitchFaces;
    // Reads the character ranges of the context's font; without a context the table is emptied and
    // false returned.
    d.FontRanges = [](console::UnicodeRangeTable& ranges) {
        if (printer.Dc == nullptr) {
            ranges.clear();
            return false;
        }
        return console::ReadFontRanges(printer.Dc, ranges);
    };
    // Deletes a font handle the engine holds as an integer; 0 is ignored.
    d.DeleteFont = [](uintptr_t font) {
        if (font != 0) DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    };
    d.SetColors = SetColors;
    d.DrawText = DrawTextAt;
    d.DrawPlacedText = DrawPlacedText;
    d.DrawGlyphCell = DrawGlyphCellOnPage;
    d.GlyphCellWidth = GlyphCellWidthOnPage;
    // How many leading code units of the text fit in width device units; a negative width counts
    // as 0, and -1 means no context or a failed call.
    d.FitCount = [](std::u16string_view text, int32_t width) -> int32_t {
        if (printer.Dc == nullptr) return -1;
        INT fit = 0;
        SIZE size{};
        if (!GetTextExtentExPointW(printer.Dc, reinterpret_cast<LPCWSTR>(text.data()),
                                   static_cast<int>(text.size()), std::max(0, width), &fit,
                                   nullptr, &size))
            return -1;
        return fit;
    };
    d.TextWidth = TextWidth;
    d.Passthrough = Passthrough;
    d.StretchDib = StretchDib;
    d.FillRect = FillRect;
    d.MeasureMetafile = MeasureMetafileFile;
    d.DrawMetafile = DrawMetafileFile;
    d.SpoolOpen = SpoolOpen;
    d.SpoolStartDoc = SpoolStartDoc;
    // The spool entries need SpoolOpen first and fail without a handle; SpoolClose releases it and
    // clears it either way.
    d.SpoolStartPage = [] { return printer.Spooler && StartPagePrinter(printer.Spooler) != 0; };
    d.SpoolWrite = [](std::string_view bytes, uint32_t& written) {
        DWORD n = 0;
        const bool ok =
            printer.Spooler && WritePrinter(printer.Spooler, const_cast<char*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size()), &n);
        written = n;
        return ok;
    };
    d.SpoolEndPage = [] { return printer.Spooler && EndPagePrinter(printer.Spooler) != 0; };
    d.SpoolEndDoc = [] { return printer.Spooler && EndDocPrinter(printer.Spooler) != 0; };
    d.SpoolAbort = [] {
        if (printer.Spooler) AbortPrinter(printer.Spooler);
    };
    d.SpoolClose = [] {
        if (printer.Spooler) ClosePrinter(printer.Spooler);
        printer.Spooler = nullptr;
    };
    d.RawOpen = RawOpen;
    d.RawWrite = RawWrite;
    // Raw handles are the ones RawOpen returned; closing gives 0 on success and 1 on failure.
    d.RawFlush = [](intptr_t handle) { FlushFileBuffers(reinterpret_cast<HANDLE>(handle)); };
    d.RawClose = [](intptr_t handle) {
        return CloseHandle(reinterpret_cast<HANDLE>(handle)) ? 0 : 1;
    };
    d.RawSerialSetup = RawSerialSetup;
    return d;
}

// The Printer Debug window: an edit control that lines are appended to at
// its end, without a limit on its text.
constexpr int kDebugEdit = 101, kDebugClose = 2, kDebugTurnOff = 102;
// The window while it exists; WM_DESTROY clears it, so the next line creates a fresh one.
HWND debugWindow = nullptr;

// Lays out the edit above a 32-pixel strip holding the two buttons. Turn off debug clears the
// DebugPrinting setting before closing; Close and the window's own close only destroy it.
LRESULT CALLBACK DebugWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE: {
            const int width = LOWORD(lParam), height = HIWORD(lParam);
            MoveWindow(GetDlgItem(window, kDebugEdit), 0, 0, width, std::max(0, height - 32), TRUE);
            MoveWindow(GetDlgItem(window, kDebugClose), 4, height - 28, 100, 24, TRUE);
            MoveWindow(GetDlgItem(window, kDebugTurnOff), 110, height - 28, 140, 24, TRUE);
            return 0;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == kDebugTurnOff) commands::Settings.DebugPrinting = 0;
            if (LOWORD(wParam) == kDebugTurnOff || LOWORD(wParam) == kDebugClose)
                DestroyWindow(window);
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            debugWindow = nullptr;
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Appends text to the debug window, first creating it when none exists; the class is registered
// once per process, and the window opens over the terminal without taking the focus.
void DebugWindowAppend(std::string_view line) {
    if (debugWindow == nullptr) {
        static bool registered = false;
        HINSTANCE instance = GetModuleHandleW(nullptr);
        if (!registered) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DebugWindowProc;
            wc.hInstance = instance;
            wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = L"VzPrinterDebug";
            // A failed registration leaves registered false, so it is tried again on the next
            // call.
            registered = RegisterClassW(&wc) != 0;
        }
        debugWindow = CreateWindowExW(0, L"VzPrinterDebug", L"Printer Debug", WS_OVERLAPPEDWINDOW,
                                      CW_USEDEFAULT, CW_USEDEFAULT, 560, 360,
                                      console::TerminalWindowHandle(), nullptr, instance, nullptr);
        if (debugWindow == nullptr) return;
        HWND edit = CreateWindowExW(
            WS_EX_CLIENTEDGE, L"EDIT", L"",
            WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0,
            10, 10, debugWindow, reinterpret_cast<HMENU>(kDebugEdit), instance, nullptr);
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
        CreateWindowExW(0, L"BUTTON", L"Close", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, debugWindow,
                        reinterpret_cast<HMENU>(kDebugClose), instance, nullptr);
        CreateWindowExW(0, L"BUTTON", L"Turn off debug", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                        debugWindow, reinterpret_cast<HMENU>(kDebugTurnOff), instance, nullptr);
        ShowWindow(debugWindow, SW_SHOWNOACTIVATE);
        RECT r;
        GetClientRect(debugWindow, &r);
        // The children were made 10 by 10; a WM_SIZE with the client size lays them out at once.
        SendMessageW(debugWindow, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
    }
    HWND edit = GetDlgItem(debugWindow, kDebugEdit);
    const std::string text(line);
    // The text is appended by putting an empty selection at the end and replacing it, then
    // scrolled into view; no line end is added.
    const LRESULT length = SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0);
    SendMessageA(edit, EM_SETSEL, length, length);
    SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(edit, EM_SCROLLCARET, 0, 0);
}

}  // namespace

namespace {
// The printer's record while another context is lent to the drawing code.
Win32Printer heldPrinter;
}  // namespace

// Points the drawing entries at dc and keeps the printer's record in heldPrinter. Font starts
// null, so the printer's font is neither used nor deleted while dc is drawn on;
// EndPrinterDrawingOn restores it.
void BeginPrinterDrawingOn(HDC dc) {
    heldPrinter = printer;
    printer.Dc = dc;
    printer.Font = nullptr;
    printer.LanguageRead = false;
    SetBkMode(dc, TRANSPARENT);
}

// Deletes whatever font was selected while dc was lent, then restores the printer's context and
// font; the language flags are read again for that font. Device and Spooler are left untouched.
void EndPrinterDrawingOn() {
    DropFont();
    printer.Dc = heldPrinter.Dc;
    printer.Font = heldPrinter.Font;
    printer.LanguageRead = false;
}

// Installs the table with the engine and routes the host's debug lines to the debug window.
void InstallWin32PrintDevice() {
    SetPrintDevice(Win32Device());
    PrintHostPort.DebugWindowAppend = DebugWindowAppend;
}

}  // namespace printing
