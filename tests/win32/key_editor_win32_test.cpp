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
#include "console/win32/locale_win32.h"
#include "console/wide_strings.h"
#include "dialog_driving.h"
#include "emulation/input/macros.h"
#include "terminal_window_fixture.h"
#include "ui/key_editor/win32/key_editor_win32.h"
#include "ui/key_editor/win32/rich_edit_win32.h"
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

// Keys pressed in the key-name box name themselves, Esc among them: the form's own loop sees
// them first, as a keyboard's would, and Esc there must not cancel the form.
TEST_F(KeyEditorWin32, KeysPressedInTheKeyNameBoxNameThemselves) {
    struct Case {
        WPARAM key;
        std::initializer_list<int> held;
        const wchar_t* name;
    };
    static const Case cases[] = {
        {VK_ESCAPE, {}, L"<esc>"},
        {VK_F5, {VK_SHIFT}, L"<sf5>"},
        {VK_MULTIPLY, {VK_CONTROL}, L"<^nm*>"},
        {VK_ESCAPE, {VK_CONTROL}, L"<^esc>"},
    };
    static std::vector<std::wstring> named;
    named.clear();
    std::vector<std::function<void(HWND)>> actions;
    for (const Case& c : cases) {
        actions.push_back([&c](HWND d) {
            HWND edit = GetWindow(GetDlgItem(d, kKeyBox), GW_CHILD);
            SetFocus(edit);
            HoldKeys(c.held);
            PostMessageW(edit, WM_KEYDOWN, c.key, 1);
        });
        actions.push_back([](HWND d) {
            HoldKeys({});
            wchar_t text[64] = {};
            GetDlgItemTextW(d, kKeyBox, text, 64);
            named.emplace_back(text);
        });
    }
    // With the list dropped down, Esc closes the list and keeps the name.
    static bool listOpened = false, listClosed = false;
    static std::wstring nameAfterList;
    listOpened = listClosed = false;
    actions.push_back([](HWND d) {
        HWND box = GetDlgItem(d, kKeyBox);
        SetFocus(GetWindow(box, GW_CHILD));
        SendMessageW(box, CB_SHOWDROPDOWN, TRUE, 0);
        listOpened = SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0) != 0;
        PostMessageW(GetWindow(box, GW_CHILD), WM_KEYDOWN, VK_ESCAPE, 1);
    });
    actions.push_back([](HWND d) {
        HWND box = GetDlgItem(d, kKeyBox);
        listClosed = SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0) == 0;
        SendMessageW(box, CB_SHOWDROPDOWN, FALSE, 0);
        wchar_t text[64] = {};
        GetDlgItemTextW(d, kKeyBox, text, 64);
        nameAfterList = text;
    });
    actions.push_back([](HWND d) { Press(d, IDCANCEL); });
    RunForm(std::move(actions));
    EXPECT_EQ(nextStep, 2 * std::size(cases) + 3) << "the form closed early";
    EXPECT_TRUE(listOpened);
    EXPECT_TRUE(listClosed) << "Esc left the list dropped down";
    EXPECT_EQ(nameAfterList, L"<^esc>");
    ASSERT_EQ(named.size(), std::size(cases));
    for (size_t i = 0; i < named.size(); ++i) EXPECT_EQ(named[i], cases[i].name);
}

void ChooseKeyNamed(HWND dialog, const wchar_t* name) {
    HWND box = GetDlgItem(dialog, kKeyBox);
    SetWindowTextW(box, name);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kKeyBox, CBN_EDITCHANGE),
                 reinterpret_cast<LPARAM>(box));
}

// A definition with a literal "<": keys that only move the caret store
// nothing, and an edit taken back stores the same keys.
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
    // The text is as it was shown, so it stands for the keys it was shown for.
    ASSERT_NE(emulation::FindMacro(f5), nullptr);
    EXPECT_EQ(emulation::FindMacro(f5)->Text, "sort <in|"s);
}

// A letter typed into a shown literal line stores the keys the line spells
// with that letter, a Backspace among them; a key name the code page lacks
// is refused as naming no key.
TEST_F(KeyEditorWin32, AChangedLineStoresItsKeysAndANameWithoutAKeySaysSo) {
    const uint16_t f5 = 319;
    ASSERT_TRUE(emulation::DefineMacro(f5, "ab\bc|", 1, emulation::ScopePermanent));
    std::u16string shown;
    RunForm({[&](HWND d) {
        ChooseKeyNamed(d, L"<f5>");
        shown = AreaText(d);
        const size_t close = shown.find(u"\"|");
        ASSERT_NE(close, std::u16string::npos);
        HWND area = TextArea(d);
        SetFocus(area);
        SendMessageW(area, EM_SETSEL, close, close);
        SendMessageW(area, WM_CHAR, L'z', 0);
        Press(d, IDOK);
    }});
    EXPECT_EQ(shown.substr(0, shown.find(u'\r')), u"send \"ab<^H>c\"|");
    ASSERT_NE(emulation::FindMacro(f5), nullptr);
    EXPECT_EQ(emulation::FindMacro(f5)->Text, "ab\bcz|"s);

    RunForm({
        [](HWND d) {
            TypeKeyName(d, L'\x0416');
            HWND area = TextArea(d);
            SetFocus(area);
            SendMessageW(area, WM_CHAR, L'x', 0);
            Press(d, IDOK);
        },
        [](HWND d) { Press(d, IDCANCEL); },
    });
    EXPECT_EQ(nextStep, 2u) << "the form stayed open";
    ASSERT_FALSE(shownMessages.empty());
    EXPECT_EQ(shownMessages.back(), "This character names no key on this keyboard");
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

// The dialog's own procedure, and how many change notices the text area has
// sent it since counting began.
WNDPROC dialogProc = nullptr;
int changeNotices = 0;
LRESULT CALLBACK CountingDialogProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) ++changeNotices;
    return CallWindowProcW(dialogProc, d, message, wParam, lParam);
}

// The text area's text set and read through its line lists, in UTF-16 and in
// the 8-bit code page of its language; its options and event mask as the
// window holds them.
TEST_F(KeyEditorWin32, TheTextAreaIsSetAndReadThroughItsLineLists) {
    // The languages' code pages as the program installs them.
    console::InstallWin32Locales();
    RunForm({[](HWND d) {
        ui::RichEditControl* c = ui::KeyEditorTextControl();
        ASSERT_NE(c, nullptr);
        HWND area = TextArea(d);
        ASSERT_EQ(c->Window(), area);
        EXPECT_EQ(SendMessageW(area, EM_GETEVENTMASK, 0, 0), 0x042C0001);
        EXPECT_EQ(SendMessageW(area, EM_GETOPTIONS, 0, 0) & ECO_SELECTIONBAR, 0);
        c->SetShowSelectionBar(true);
        EXPECT_NE(SendMessageW(area, EM_GETOPTIONS, 0, 0) & ECO_SELECTIONBAR, 0);
        c->SetShowSelectionBar(false);
        EXPECT_EQ(SendMessageW(area, EM_GETOPTIONS, 0, 0) & ECO_SELECTIONBAR, 0);

        // A text ending in a line break has no empty line after it.
        struct CountCase {
            const char16_t* text;
            int32_t lines;
        };
        for (const CountCase& k : {CountCase{u"", 0}, CountCase{u"a", 1}, CountCase{u"a\r\nb", 2},
                                   CountCase{u"a\r\nb\r\n", 2}, CountCase{u"a\r\n\r\nb\n", 3}}) {
            c->WideLines.SetTextStr(k.text);
            EXPECT_EQ(c->WideLines.GetCount(), k.lines) << std::wstring(k.text, k.text + std::char_traits<char16_t>::length(k.text));
        }
        EXPECT_EQ(c->WideLines.Get(1), u"");
        EXPECT_EQ(c->WideLines.Get(2), u"b");

        // Setting the wide list's text sends no change notice per line; the
        // 8-bit list, which does not hold them back, shows they are counted.
        dialogProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(d, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingDialogProc)));
        changeNotices = 0;
        c->WideLines.SetTextStr(u"first\r\nsecond \u65E5\r\nthird");
        const int wideNotices = changeNotices;
        changeNotices = 0;
        c->Lines.SetTextStr("one\r\ntwo\r\nthree");
        const int narrowNotices = changeNotices;
        SetWindowLongPtrW(d, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(dialogProc));
        EXPECT_EQ(wideNotices, 0);
        EXPECT_GT(narrowNotices, 0);
        c->WideLines.SetTextStr(u"first\r\nsecond \u65E5\r\nthird");
        EXPECT_EQ(c->WideLines.GetTextStr(), u"first\r\nsecond \u65E5\r\nthird\r\n");

        // A line longer than the list reads comes back cut.
        c->WideLines.SetTextStr(std::u16string(9000, u'x') + u"\r\nshort");
        EXPECT_EQ(c->WideLines.Get(0).size(), 8192u);
        EXPECT_EQ(c->WideLines.Get(1), u"short");

        // The language gives the 8-bit code page both ways.
        c->SetLanguage(0x0419);
        EXPECT_EQ(c->CodePage(), 1251u);
        EXPECT_EQ(c->WideLines.Language, 0x0419u);
        c->Lines.SetTextStr("\xC0\xE1\r\nx");
        EXPECT_EQ(c->WideLines.Get(0), u"\u0410\u0431");
        EXPECT_EQ(c->Lines.Get(0), "\xC0\xE1");
        EXPECT_EQ(c->Lines.GetTextStr(), "\xC0\xE1\r\nx\r\n");
        c->SetText("\xC6\xE0");
        EXPECT_EQ(c->GetWideText().substr(0, 2), u"\u0416\u0430");
        EXPECT_EQ(c->Text().substr(0, 2), "\xC6\xE0");

        // The text's length counts UTF-16 units, a paragraph's end as one.
        c->SetWideText(u"ab\rc\u65E5");
        EXPECT_EQ(GetWindowTextLengthW(area), 5);
        // With nothing selected there is no selected text.
        SendMessageW(area, EM_SETSEL, 1, 1);
        wchar_t selected[8] = {L'?'};
        EXPECT_EQ(SendMessageW(area, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(selected)), 0);
        SendMessageW(area, EM_SETSEL, 0, 2);
        EXPECT_EQ(c->GetSelWideText(), u"ab");

        // With no undo kept an insertion cannot be undone; with some it can.
        c->SetUndoLimit(0);
        SendMessageW(area, EM_EMPTYUNDOBUFFER, 0, 0);
        c->InsertWideText(u"z");
        EXPECT_EQ(SendMessageW(area, EM_CANUNDO, 0, 0), 0);
        c->SetUndoLimit(100);
        EXPECT_EQ(c->UndoLimit(), 100);
        c->InsertWideText(u"y");
        EXPECT_NE(SendMessageW(area, EM_CANUNDO, 0, 0), 0);
        Press(d, IDCANCEL);
    }});
    console::Locales = console::BuiltInLocales();
    EXPECT_EQ(nextStep, 1u);
    EXPECT_EQ(ui::KeyEditorTextControl(), nullptr);
}

}  // namespace
