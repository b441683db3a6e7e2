/*
 * Links the font chooser to the settings record for two fonts, the screen's and the printer's.
 * Each Request function reads the stored settings into a FontDialogRequest.
 * MenuServices.ChooseFont runs the dialog, and each Store function writes the FontChoice back. The
 * screen font keeps its cell size and bold flag per width class, so screens wider than 80 columns
 * keep their own. The printer size travels in tenths of a point but is stored as a real.
 */
#include "ui/dialogs/font_dialogs.h"

#include <cmath>

#include "commands/settings_record.h"
#include "console/console_primitives.h"
#include "console/messages.h"
#include "ui/message_box.h"

namespace ui {

namespace {

using commands::Settings;

// The printer error of a printer without a device context.
constexpr uint32_t kPrinterErrorNoDeviceContext = 0x20005002;

// The settings keep one cell size and one bold flag per width class.
size_t WidthClass() {
    // Example: a 132-column screen uses slot 1, an 80-column one slot 0.
    return console::ConsoleLayer.ScreenWidth > 80 ? 1 : 0;
}

}  // namespace

FontDialogRequest ScreenFontRequest() {
    const size_t slot = WidthClass();
    FontDialogRequest r;
    r.FixedPitchOnly = Settings.VariableFonts == 0;
    r.Initial.Face = Settings.ScreenFontName.Str();
    r.Initial.Charset = Settings.ScreenFontCharset;
    // FontCellSize holds a height, width pair per slot: slot 1 reads entries 2 and 3.
    r.Initial.Height = Settings.FontCellSize[slot * 2].Get();
    r.Initial.Width = Settings.FontCellSize[slot * 2 + 1].Get();
    r.Initial.Bold = Settings.FontOption[slot] != 0;
    return r;
}

void StoreScreenFont(const FontChoice& chosen) {
    const size_t slot = WidthClass();
    commands::AssignZeroFilled(Settings.ScreenFontName, chosen.Face);
    Settings.ScreenFontCharset = chosen.Charset;
    // The chosen height and width are narrowed to 16 bits to fit the stored cell size.
    Settings.FontCellSize[slot * 2].Set(static_cast<uint16_t>(chosen.Height));
    Settings.FontCellSize[slot * 2 + 1].Set(static_cast<uint16_t>(chosen.Width));
    Settings.FontOption[slot] = chosen.Bold ? 1 : 0;
    // Called only after every field is stored, so the terminal takes the whole new font at once.
    MenuServices.SetTerminalFont();
}

bool ChooseScreenFont() {
    FontChoice chosen;
    if (MenuServices.ChooseFont(ScreenFontRequest(), chosen) != 1) return false;
    StoreScreenFont(chosen);
    return true;
}

FontDialogRequest PrinterFontRequest() {
    FontDialogRequest r;
    r.Printer = true;
    r.Initial.Face = Settings.PrintFontName.Str();
    r.Initial.Charset = Settings.PrintFontCharset;
    r.Initial.PointTenths =
        static_cast<int32_t>(std::lround(Settings.PrintFontSize.ToDouble() * 10));
    r.Initial.Bold = Settings.PrintFontBold != 0;
    return r;
}

void StorePrinterFont(const FontChoice& chosen) {
    // The reverse of the request: 105 tenths is stored as 10.5 points.
    Settings.PrintFontSize = commands::Real48::From(chosen.PointTenths / 10.0);
    commands::AssignZeroFilled(Settings.PrintFontName, chosen.Face);
    Settings.PrintFontBold = chosen.Bold ? 1 : 0;
    Settings.PrintFontCharset = chosen.Charset;
    // The font chosen is the user's whole, even where it is the one the host set.
    commands::TakeAsUsers(Settings.PrintFontSize);
    commands::TakeAsUsers(Settings.PrintFontName);
    commands::TakeAsUsers(Settings.PrintFontBold);
    commands::TakeAsUsers(Settings.PrintFontCharset);
}

bool ChoosePrinterFont() {
    FontChoice chosen;
    const int result = MenuServices.ChooseFont(PrinterFontRequest(), chosen);
    // A result of -1 is reported as a printer without a device context and still returns false;
    // other results besides 1, such as a cancel, return false silently.
    if (result == -1) MenuServices.PrinterErrorBox(kPrinterErrorNoDeviceContext);
    if (result != 1) return false;
    StorePrinterFont(chosen);
    return true;
}

}  // namespace ui
