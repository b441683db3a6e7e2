/*
 * Gives the settings their Windows dialogs through the one static object that Win32SettingsDialogs
 * returns. The object offers yes/no questions in a message box, the first-run and save questions
 * as model dialogs, Save As boxes for settings and key files, and checks of the menu bar and
 * screen size. The model dialogs read their input from shared globals (FirstRunWork,
 * SaveQuestion), which are set before each run.
 */
#include <windows.h>
// commdlg.h needs windows.h first.
#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/win32/settings_platform_win32.h"
#include "console/file_names.h"
#include "console/messages.h"
#include "console/system_services.h"
#include "console/text/utf8.h"
#include "console/win32/message_text_win32.h"
#include "console/win32/terminal_window_win32.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/setup_dialogs.h"
#include "ui/message_box.h"
#include "ui/win32/file_dialogs_win32.h"
#include "ui/win32/model_dialogs_win32.h"

namespace {

constexpr uint16_t kMsgBanner = 2;
constexpr uint16_t kMsgDefaultsFilter = 307;
constexpr uint16_t kMsgSaveDefaultsTitle = 308;
constexpr uint16_t kMsgKeysFilter = 309;
constexpr uint16_t kMsgSaveKeysTitle = 310;
constexpr uint16_t kMsgNameBeyondCodePage = 617;

// The UTF-16 units are copied one for one into a wstring.
std::wstring WideText(std::string_view text) {
    const std::u16string wide = console::WideFromAnsi(text);
    return std::wstring(wide.begin(), wide.end());
}

// The system's Save As dialog for one kind of file, starting from name. The settings keep the
// name in the system's code page: the wide dialog gives the file's own name, and one that page
// cannot spell is refused, not replaced by its best fit.
bool ChooseSaveName(uint16_t filterId, const char* pattern, const char* extension, uint16_t titleId,
                    std::string& name) {
    // The filter is "description NUL pattern NUL NUL".
    std::wstring filter = WideText(console::GetMessageText(filterId, false));
    // Each += adds a real NUL to the string, and c_str() adds one more after the last, so the
    // dialog finds its separators and its end.
    filter += L'\0';
    filter += WideText(pattern);
    filter += L'\0';
    filter += L'\0';
    const std::wstring title = WideText(console::GetMessageText(titleId, false));
    const std::wstring wideExtension = WideText(extension);
    const std::wstring start = WideText(name);
    // The buffer is zeroed and the copy stops at MAX_PATH characters, so the last slot stays NUL
    // and a long start name is cut, not overrun.
    std::vector<wchar_t> buffer(MAX_PATH + 1, 0);
    start.copy(buffer.data(), std::min(start.size(), static_cast<size_t>(MAX_PATH)));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetActiveWindow();
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = MAX_PATH;
    // An empty message text passes null, so the dialog shows its own default title.
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.lpstrDefExt = wideExtension.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!ui::SaveFileDialog(dialog)) return false;
    // The chosen name is read up to its first NUL and goes through UTF-8 to SystemFileName, which
    // fills name only if the code page can spell it.
    const std::string chosen =
        console::WideToUtf8(std::u16string(buffer.data(), buffer.data() + wcslen(buffer.data())));
    if (console::SystemFileName(chosen, name)) return true;
    ui::LangMessageBoxShort(console::GetMessageText(kMsgNameBeyondCodePage, true) +
                            console::ShownName(chosen));
    return false;
}

class WindowsSettingsDialogs final : public platform::SettingsDialogs {
  public:
    // The title falls back from the caption to the banner message, then to the literal.
    char Ask(std::string_view caption, std::string_view text, bool allowCancel) override {
        std::string title(caption);
        if (title.empty()) title = console::GetMessageText(kMsgBanner, false);
        if (title.empty()) title = "VovuzIva";
        const std::string body = console::FitMessageTextAnsi(text);
        const UINT buttons = allowCancel ? MB_YESNOCANCEL : MB_YESNO;
        switch (MessageBoxA(GetActiveWindow(), body.c_str(), title.c_str(),
                            buttons | MB_ICONQUESTION | MB_SETFOREGROUND)) {
            case IDYES:
                return ui::kAnswerYes;
            case IDCANCEL:
                // Without allowCancel, a Cancel result counts as No.
                return allowCancel ? ui::kAnswerCancel : ui::kAnswerNo;
            default:
                return ui::kAnswerNo;
        }
    }

    // Abort ends the first start; a program without the template goes on with the working
    // values, as a quiet start does.
    bool FirstRunDialog(ui::FirstRunChoice& choice) override {
        // With no model, the first start goes on as if confirmed.
        auto model = ui::MakeDialogModel("INITTERMTYPE");
        if (!model) return true;
        // FirstRunWork points at the caller's choice only while the dialog runs and is cleared
        // before return, so it never outlives choice.
        ui::FirstRunWork = &choice;
        const int result = ui::RunModelDialog("INITTERMTYPE", *model, GetActiveWindow());
        ui::FirstRunWork = nullptr;
        // Only a result of 0 ends the first start; -1 (no template) also goes on.
        return result != 0;
    }

    ui::SaveChoice AskSave(std::string_view caption, std::string_view text, bool saveAllowed,
                           bool allowCancel) override {
        // The question is stored before the model is made and run.
        ui::SaveQuestion = {std::string(caption), std::string(text), saveAllowed, allowCancel};
        auto model = ui::MakeDialogModel("SAVEPARAM");
        const int button = model ? ui::RunModelDialog("SAVEPARAM", *model, GetActiveWindow()) : -1;
        switch (button) {
            case -1:
                // -1 (no model, or no template) falls back to the base class's own question.
                return SettingsDialogs::AskSave(caption, text, saveAllowed, allowCancel);
            case ui::kSaveButton:
                return ui::SaveChoice::Save;
            case ui::kSaveAsButton:
                return ui::SaveChoice::SaveAs;
            case ui::kNoButton:
                return ui::SaveChoice::No;
            default:
                return ui::SaveChoice::Cancel;
        }
    }

    bool ChooseSettingsSaveName(std::string& name) override {
        return ChooseSaveName(kMsgDefaultsFilter, "*.def", "def", kMsgSaveDefaultsTitle, name);
    }
    bool ChooseKeysSaveName(std::string& name) override {
        return ChooseSaveName(kMsgKeysFilter, "*.kys", "kys", kMsgSaveKeysTitle, name);
    }
    void SavedAs() override { ui::OfferDesktopShortcut(); }
    // A window without a menu bar has not lost the item to a kiosk.
    bool MenuOffers(uint16_t item) override {
        HWND window = console::TerminalWindowHandle();
        HMENU menu = window ? GetMenu(window) : nullptr;
        return !menu || GetMenuState(menu, item, MF_BYCOMMAND) != static_cast<UINT>(-1);
    }

    void DisplaySize(int& width, int& height) override {
        // Sizes of the primary screen, in pixels.
        width = GetSystemMetrics(SM_CXSCREEN);
        height = GetSystemMetrics(SM_CYSCREEN);
    }
};

}  // namespace

namespace platform {

SettingsDialogs& Win32SettingsDialogs() {
    // Built on the first call; every call returns the same object.
    static WindowsSettingsDialogs dialogs;
    return dialogs;
}

}  // namespace platform
