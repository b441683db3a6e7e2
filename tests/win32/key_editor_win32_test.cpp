// The key editor in the real terminal window, opened from its menu item: OK
// without a key says so and stays open; Tab and Ctrl+V type nothing; a dead
// key composes, a function key and a token button give tokens, and with
// non-ANSI text they are stored as the key's definition, which shows again
// when the key is chosen.
#include <richedit.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/menu_wiring.h"
#include "commands/settings_record.h"
#include "dialog_driving.h"
#include "emulation/input/macros.h"
#include "terminal_window_fixture.h"
#include "ui/message_box.h"
#include "ui/win32/language_dialogs.h"
#include "ui/win32/menus_win32.h"

namespace {

using namespace std::string_literals;
using dialog_test::Press;

constexpr uint16_t kEditItem = 705;
constexpr int kKeyBox = 101;
constexpr int kTokenRight = 110;

std::vector<std::function<void(HWND)>> steps;
size_t nextStep = 0;
std::vector<std::string> shownMessages;

// Each step runs from a timer inside the form's own loop, so a step after OK
// only runs when the form is still open.
void ArmStep(UINT intervalMs) {
    dialog_test::WhenDialogOpens(
        [](HWND dialog) {
            if (nextStep < steps.size()) steps[nextStep++](dialog);
            if (nextStep < steps.size()) ArmStep(30);
        },
        intervalMs);
}

HWND TextArea(HWND dialog) {
    return FindWindowExW(dialog, nullptr, L"RichEdit20W", nullptr);
}

std::u16string AreaText(HWND dialog) {
    wchar_t text[512] = {};
    GetWindowTextW(TextArea(dialog), text, 512);
    return std::u16string(text, text + wcslen(text));
}

void TypeKeyName(HWND dialog, wchar_t ch) {
    HWND edit = GetWindow(GetDlgItem(dialog, kKeyBox), GW_CHILD);
    SendMessageW(edit, WM_CHAR, ch, 0);
}

void HoldKeys(std::initializer_list<int> keys) {
    BYTE state[256] = {};
    for (int k : keys) state[k] = 0x80;
    SetKeyboardState(state);
}

class KeyEditorWin32 : public window_test::TerminalWindowFixture {
  protected:
    void SetUp() override {
        TerminalWindowFixture::SetUp();
        app::ComposeMenus();
        ui::InstallWin32Menus();
        ui::InstallWin32LanguageDialogs();
        emulation::ResetMacros();
        window = QuietWindow();
        ASSERT_NE(window, nullptr);
        shownMessages.clear();
        previousBox = ui::SetMessageBoxFunction([](std::string_view text) {
            shownMessages.emplace_back(text);
            return 1;
        });
    }
    void TearDown() override {
        ui::SetMessageBoxFunction(previousBox);
        HoldKeys({});
        emulation::ResetMacros();
        TerminalWindowFixture::TearDown();
    }
    void RunForm(std::vector<std::function<void(HWND)>> actions) {
        steps = std::move(actions);
        nextStep = 0;
        ArmStep(50);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(kEditItem, 0), 0);
        window_test::Pump();
    }
    HWND window = nullptr;
    ui::MessageBoxFunction previousBox = nullptr;
};

TEST_F(KeyEditorWin32, StoresTheEditedKeyAndRefusesOkWithoutOne) {
    const std::u16string typed = u"\u65E5\u00E9";
    RunForm({
        [](HWND d) {
            ASSERT_NE(TextArea(d), nullptr);
            Press(d, IDOK);
        },
        [&](HWND d) {
            ASSERT_EQ(shownMessages.size(), 1u);
            EXPECT_EQ(shownMessages[0], "You must select a key to define first");
            TypeKeyName(d, L'q');
            HWND area = TextArea(d);
            SetFocus(area);
            SendMessageW(
                area, EM_REPLACESEL, 1,
                reinterpret_cast<LPARAM>(std::wstring(typed.begin(), typed.end()).c_str()));
            // Tab and Ctrl+V type nothing, even with text on the clipboard.
            if (OpenClipboard(nullptr)) {
                EmptyClipboard();
                HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 8);
                memcpy(GlobalLock(mem), "PASTE", 6);
                GlobalUnlock(mem);
                SetClipboardData(CF_TEXT, mem);
                CloseClipboard();
            }
            SendMessageW(area, WM_KEYDOWN, VK_TAB, 0);
            SendMessageW(area, WM_CHAR, 9, 0);
            HoldKeys({VK_CONTROL});
            SendMessageW(area, WM_KEYDOWN, 'V', 0);
            SendMessageW(area, WM_CHAR, 0x16, 0);
            // Ctrl and the apostrophe key, then e, give an accented e; Ctrl+F3 its token.
            SendMessageW(area, WM_KEYDOWN, VK_OEM_7, 0);
            HoldKeys({});
            SendMessageW(area, WM_CHAR, L'e', 0);
            HoldKeys({VK_CONTROL});
            SendMessageW(area, WM_KEYDOWN, VK_F3, 0);
            HoldKeys({VK_CONTROL, VK_SHIFT});
            Press(d, kTokenRight);
            HoldKeys({});
            EXPECT_EQ(AreaText(d), typed + u"\u00E9<^f3><aRt>");
            Press(d, IDOK);
        },
    });
    EXPECT_EQ(nextStep, 2u);
    const emulation::MacroRec* rec = emulation::FindMacro('q');
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->Text, "\0@\xE6\x97\xA5\xC3\xA9\xC3\xA9\0\x60\0\x9D|"s);
    EXPECT_EQ(rec->Utf8, 1);

    // Chosen again, the key shows what was stored.
    std::u16string shown;
    RunForm({[&](HWND d) {
        TypeKeyName(d, L'q');
        shown = AreaText(d);
        Press(d, IDCANCEL);
    }});
    while (!shown.empty() && (shown.back() == u'\r' || shown.back() == u'\n')) shown.pop_back();
    EXPECT_EQ(shown, typed + u"\u00E9<^f3><aRit>|");
}

void ChooseKeyNamed(HWND dialog, const wchar_t* name) {
    HWND box = GetDlgItem(dialog, kKeyBox);
    SetWindowTextW(box, name);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kKeyBox, CBN_EDITCHANGE),
                 reinterpret_cast<LPARAM>(box));
}

// A definition with a literal "<": keys that only move the caret store
// nothing, and an edit stores what reads back as the same keys.
TEST_F(KeyEditorWin32, LiteralAnglesSurviveTheForm) {
    const uint16_t f5 = 319;
    ASSERT_TRUE(emulation::DefineMacro(f5, "sort <in|", 1, emulation::ScopePermanent));
    RunForm({[](HWND d) {
        ChooseKeyNamed(d, L"<f5>");
        HWND area = TextArea(d);
        SetFocus(area);
        for (const WPARAM key : {VK_RIGHT, VK_END, VK_HOME, VK_DOWN})
            SendMessageW(area, WM_KEYDOWN, key, 0);
        Press(d, IDOK);
    }});
    ASSERT_NE(emulation::FindMacro(f5), nullptr);
    EXPECT_EQ(emulation::FindMacro(f5)->Text, "sort <in|");

    std::u16string shown;
    RunForm({[&](HWND d) {
        ChooseKeyNamed(d, L"<f5>");
        shown = AreaText(d);
        HWND area = TextArea(d);
        SetFocus(area);
        SendMessageW(area, EM_SETSEL, 0, 0);
        SendMessageW(area, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(L"x"));
        SendMessageW(area, EM_SETSEL, 0, 1);
        SendMessageW(area, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(L""));
        Press(d, IDOK);
    }});
    while (!shown.empty() && (shown.back() == u'\r' || shown.back() == u'\n')) shown.pop_back();
    EXPECT_EQ(shown, u"send \"sort <<>in\"|");
    ASSERT_NE(emulation::FindMacro(f5), nullptr);
    EXPECT_EQ(emulation::FindMacro(f5)->Text, "\0@send \"sort <in\"|"s);
}

std::wstring FaceAt(HWND area, LONG index) {
    CHARRANGE one{index, index + 1};
    SendMessageW(area, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_FACE;
    SendMessageW(area, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return format.szFaceName;
}

// A character the editing face lacks is drawn in the first face of the
// screen's fallback list that has it; the others keep the editing face.
TEST_F(KeyEditorWin32, CharactersTheEditingFaceLacksGetAFallbackFace) {
    commands::Settings.FontFallbackList = "-Nothing|Droid Sans Fallback";
    std::wstring latin, han;
    RunForm({[&](HWND d) {
        TypeKeyName(d, L'f');
        HWND area = TextArea(d);
        SendMessageW(area, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(L"a\x65E5"));
        latin = FaceAt(area, 0);
        han = FaceAt(area, 1);
        Press(d, IDCANCEL);
    }});
    commands::Settings.FontFallbackList = "";
    EXPECT_EQ(latin, L"Courier New");
    EXPECT_EQ(han, L"Droid Sans Fallback");
}

}  // namespace
