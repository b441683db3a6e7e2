// The protocol options dialog and its forms: what each shows from the
// options and what OK keeps in the options and in the settings record.
#include "transfer/transfer_option_forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "commands/interpreter.h"
#include "commands/settings_record.h"
#include "transfer/transfer_front_end.h"
#include "transfer/transfer_interface.h"
#include "transfer/transfer_ui.h"

namespace transfer {
namespace {

class OptionForms : public ::testing::Test {
  protected:
    void SetUp() override {
        commands::ResetSettingsToDefaults();
        ResetTransfer();
    }
    void TearDown() override {
        commands::ResetSettingsToDefaults();
        ResetTransfer();
    }
    // A reference to the global commands::Settings: the forms store into this same record, so the
    // tests read their results through it.
    commands::SettingsRecord& s = commands::Settings;
};

TEST_F(OptionForms, MainDialogShowsTheOptionsAndOkKeepsThemInBoth) {
    Options.OptHandshakeRetry = 7;
    Options.OptFinishWait = 30;
    Options.OptWriteFail = 2;
    Options.OptDownloadDir = "C:\\in\\";
    // The lock is set to 1 because the form shows only 2 as locked. The later store then checks
    // that a box left unchecked as shown keeps this 1 and does not turn it into 0.
    s.DownloadLock = 1;
    ProtocolOptionsForm f = LoadProtocolOptionsForm(kProtoYmodemG);
    EXPECT_EQ(f.ProtocolIndex, kProtoYmodemG);
    EXPECT_EQ(f.HandshakeRetry, "7");
    EXPECT_EQ(f.FinishWait, "30");
    EXPECT_EQ(f.WriteFailAction, 2);
    EXPECT_EQ(f.DestinationDir, "C:\\in\\");
    EXPECT_FALSE(f.LockDirectory);  // only 2 shows as locked

    // The chained assignment sets all four boxes at once. Each box must reach both its Opt field
    // in Options and its Xfer field in the settings record.
    f.IncludeDirectory = f.AskAs = f.UpcaseFileNames = f.Debug = true;
    f.HandshakeRetry = "3";
    f.DebugFileName = "other.log";
    f.DestinationDir = "D:\\down";
    f.WriteFailAction = 1;
    f.FinishWait = "x5";  // not a number: the old value stays
    StoreProtocolOptionsForm(f);
    EXPECT_TRUE(Options.OptIncludeDir && Options.OptAskAs && Options.OptUpcaseNames &&
                Options.OptDebugLog);
    EXPECT_TRUE(s.XferIncludeDir && s.XferAskAs && s.XferUpcaseNames && s.XferDebug);
    EXPECT_EQ(Options.OptHandshakeRetry, 3);
    EXPECT_EQ(Options.OptLogFileName, "other.log");
    // A folder is kept whole, as the folder it names.
    EXPECT_EQ(Options.OptDownloadDir, "D:\\down\\");
    // The record holds the same folder text as the option, trailing backslash included.
    EXPECT_EQ(s.DownloadDir.Str(), "D:\\down\\");
    EXPECT_EQ(s.DownloadLock, 1);  // a box left as shown keeps a lock of 1
    EXPECT_EQ(s.XferWriteFailAction.Get(), 1u);
    // The setting was never given 30 directly. Finding 30 there shows that OK writes the option's
    // kept value into the record even when the typed text is refused.
    EXPECT_EQ(Options.OptFinishWait, 30);
    EXPECT_EQ(s.XferFinishWait.GetSigned(), 30);

    // Checking the box stores 2 and sets OptDirLocked. Unchecking it stores 0, not the earlier 1,
    // so once the box changes, the old lock of 1 is gone.
    f.LockDirectory = true;
    StoreProtocolOptionsForm(f);
    EXPECT_EQ(s.DownloadLock, 2);
    EXPECT_TRUE(Options.OptDirLocked);
    f.LockDirectory = false;
    StoreProtocolOptionsForm(f);
    EXPECT_EQ(s.DownloadLock, 0);
    EXPECT_FALSE(Options.OptDirLocked);

    // A folder the settings cannot hold whole is refused, not cut.
    f.DestinationDir = std::string(300, 'a');
    StoreProtocolOptionsForm(f);
    // The 300-character text is longer than DownloadDir can hold, so the record keeps the previous
    // "D:\\down\\".
    EXPECT_EQ(s.DownloadDir.Str(), "D:\\down\\");
}

// The ZMODEM window the settings hold: what Transfer Options shows and what each transfer starts
// from; a W switch changes it for its own transfer only.
TEST_F(OptionForms, StoredZmodemWindowIsShownKeptAndOverriddenPerTransfer) {
    // Stands in for the dialog. When TRANSFER-OPT asks for options, it loads the ZMODEM form,
    // keeps a copy in shown, stores it back unchanged as if OK were pressed, and returns true.
    class FormUi final : public TransferUi {
      public:
        bool ShowOptionsDialog() override {
            shown = LoadZmodemOptionsForm();
            StoreZmodemOptionsForm(shown);  // OK with nothing changed
            return true;
        }
        ZmodemOptionsForm shown;
    } ui;
    // The window is given only in the record before the command runs, so the form must take what
    // it shows from the settings.
    s.ZmodemUseWindows = 1;
    s.ZmodemWindowSize.SetSigned(4096);
    // Installed so that ExecuteFunction reaches FormUi. It is cleared again before the local ui
    // goes out of scope.
    SetTransferUi(&ui);
    commands::ExecuteFunction("TRANSFER-OPT");
    EXPECT_TRUE(ui.shown.UseWindows);
    EXPECT_EQ(ui.shown.WindowSize, "4096");
    EXPECT_EQ(s.ZmodemUseWindows, 1);
    EXPECT_EQ(s.ZmodemWindowSize.GetSigned(), 4096);

    FrontEnd.ProtocolNumber = kProtoZmodem;
    // The -W switch changes only Options for this transfer. The next call without the switch
    // starts again from the record's 4096.
    TransferSwitches("-W 2048 name.bin");
    EXPECT_EQ(Options.OptZmodemWindowSize, 2048);
    FrontEnd.ProtocolNumber = kProtoZmodem;
    TransferSwitches("name.bin");
    EXPECT_TRUE(Options.OptZmodemUseWindows);
    EXPECT_EQ(Options.OptZmodemWindowSize, 4096);
    // Reopening the dialog after the override still shows 4096, so the switch never wrote to the
    // record.
    commands::ExecuteFunction("TRANSFER-OPT");
    EXPECT_EQ(ui.shown.WindowSize, "4096");
    SetTransferUi(nullptr);
    EXPECT_EQ(s.ZmodemWindowSize.GetSigned(), 4096);
}

TEST_F(OptionForms, ProtocolFormsKeepEachValueInOptionAndSetting) {
    XyOptionsForm xy{"45"};
    StoreXyOptionsForm(xy);
    EXPECT_EQ(Options.OptXYBlockWait, 45);
    EXPECT_EQ(s.XYBlockWait.GetSigned(), 45);
    // "4.5" is not a whole number, so 45 stays. Loading the form shows the kept value as its text.
    StoreXyOptionsForm({"4.5"});
    EXPECT_EQ(LoadXyOptionsForm().BlockWait, "45");

    ZmodemOptionsForm z;
    z.FileOption = 6;
    z.FinishRetry = "4";
    z.OptionOverride = z.Recover = z.SkipNoFile = z.AutoReceive = z.UseWindows = true;
    z.WindowSize = "8192";
    // The file option 6 goes to the record as an unsigned word, and loading the form gives it back
    // as index 6.
    StoreZmodemOptionsForm(z);
    EXPECT_EQ(s.ZmodemFileOption.Get(), 6u);
    EXPECT_EQ(s.ZmodemFinishRetry.GetSigned(), 4);
    EXPECT_TRUE(s.ZmodemOptionOverride && s.ZmodemRecover && s.ZmodemSkipNoFile &&
                s.ZmodemAutoReceive && s.ZmodemUseWindows);
    EXPECT_EQ(s.ZmodemWindowSize.GetSigned(), 8192);
    EXPECT_EQ(LoadZmodemOptionsForm().FileOption, 6);

    AsciiOptionsForm a;
    a.CharDelay = "15";
    a.LineDelay = "99999";  // more than four digits: the old value stays
    a.CRMode = 2;
    a.LFMode = 1;
    a.EolChar = "10";
    a.StopOnCtrlZ = true;
    StoreAsciiOptionsForm(a);
    EXPECT_EQ(s.AsciiCharDelay.Get(), 15);
    // The line delay stays at the 0 it had after the settings reset, because 99999 was refused.
    EXPECT_EQ(s.AsciiLineDelay.Get(), 0);
    EXPECT_EQ(s.AsciiCRTranslation.Get(), 2u);
    EXPECT_EQ(s.AsciiLFTranslation.Get(), 1u);
    // The text "10" becomes the byte 10 both in the record and in OptAsciiEol.
    EXPECT_EQ(s.AsciiEolChar, 10);
    EXPECT_TRUE(s.AsciiSuppressCtrlZ);
    EXPECT_EQ(Options.OptAsciiEol, 10);

    // The test starts from the loaded form so that fields it leaves alone keep their current
    // values. This is why the refused control prefix can be checked against the old '#'.
    KermitOptionsForm k = LoadKermitOptionsForm();
    k.PadCount = "2";
    k.PadChar = "0";
    k.HighbitPrefix = "38";
    k.RepeatPrefix = "126";
    k.ControlPrefix = "300";  // not a byte: the old "#" stays
    k.MaxLen = "1000";
    k.Terminator = "13";
    k.UseWindows = k.AutoReceive = true;
    k.Windows = "16";
    StoreKermitOptionsForm(k);
    EXPECT_EQ(s.KermitPadCount.GetSigned(), 2);
    EXPECT_EQ(s.KermitHighbitPrefix, 38);
    EXPECT_EQ(s.KermitRepeatPrefix, 126);
    // 300 does not fit in a byte, so the control prefix keeps its previous value.
    EXPECT_EQ(s.KermitCtlPrefix, '#');
    EXPECT_EQ(s.KermitMaxLen.GetSigned(), 1000);
    EXPECT_EQ(s.KermitTerminator, 13);
    EXPECT_TRUE(s.KermitUseWindows && s.KermitAutoReceive);
    EXPECT_EQ(s.KermitWindows.GetSigned(), 16);
}

// Every number the forms take, tried at and past the ends of its range and with texts that are
// no number: a value outside the range keeps the old one, as a text that is no number does.
TEST_F(OptionForms, EachNumberIsTakenOnlyInsideItsRange) {
    // Describes one numeric field without regard to its form: its accepted range, how to preset
    // the option, how to type text and press OK, and how to read the option and the setting back
    // as int64_t.
    struct Field {
        const char* Name;
        int64_t Low, High;
        std::function<void(int64_t)> SetOld;
        std::function<void(const std::string&)> Store;  // the text typed into the field, then OK
        // Setting may be empty when a field has no record field to check; the loop tests for this
        // before calling it.
        std::function<int64_t()> Option, Setting;
    };
    // A generic lambda, templated on the form and option types, that binds member pointers. Its
    // Store loads the current form, overwrites only the one text member and stores the whole form,
    // so every other field is written back unchanged.
    const auto field = []<typename Form, typename Opt>(
                           const char* name, int64_t low, int64_t high, Form (*load)(),
                           void (*store)(const Form&), std::string Form::*text,
                           Opt TransferOptions::*option, std::function<int64_t()> setting) {
        return Field{name,
                     low,
                     high,
                     [option](int64_t v) { Options.*option = Opt(v); },
                     [load, store, text](const std::string& typed) {
                         Form f = load();
                         f.*text = typed;
                         store(f);
                     },
                     [option] { return int64_t(Options.*option); },
                     setting};
    };
    commands::SettingsRecord& r = s;
    // signed32, word and byte build getters that read one record field through Le32::GetSigned,
    // Le16::Get or a plain byte. They capture r by reference, and r refers to the fixture's record
    // for the whole loop.
    const auto signed32 = [&r](commands::Le32 commands::SettingsRecord::*f) {
        return std::function<int64_t()>([&r, f] { return int64_t((r.*f).GetSigned()); });
    };
    const auto word = [&r](commands::Le16 commands::SettingsRecord::*f) {
        return std::function<int64_t()>([&r, f] { return int64_t((r.*f).Get()); });
    };
    const auto byte = [&r](uint8_t commands::SettingsRecord::*f) {
        return std::function<int64_t()>([&r, f] { return int64_t(r.*f); });
    };
    using SR = commands::SettingsRecord;
    using PF = ProtocolOptionsForm;
    using KF = KermitOptionsForm;
    using AF = AsciiOptionsForm;
    using ZF = ZmodemOptionsForm;
    // The unary + turns the captureless lambda into a plain function pointer, so it matches the
    // Form (*)() parameter of field. It loads the main form at protocol index 0.
    const auto main = +[] { return LoadProtocolOptionsForm(0); };
    // Each row gives a name, the lowest and highest value the field accepts, the form's load and
    // store, the text member, the option member and the record getter. Handshake retry passes {}
    // as its getter, so only its option is checked.
    const Field fields[] = {
        field("handshake retry", 0, 65535, main, StoreProtocolOptionsForm, &PF::HandshakeRetry,
              &TransferOptions::OptHandshakeRetry, {}),
        field("finish wait", 0, 65535, main, StoreProtocolOptionsForm, &PF::FinishWait,
              &TransferOptions::OptFinishWait, signed32(&SR::XferFinishWait)),
        field("X/YModem block wait", 1, 255, LoadXyOptionsForm, StoreXyOptionsForm,
              &XyOptionsForm::BlockWait, &TransferOptions::OptXYBlockWait,
              signed32(&SR::XYBlockWait)),
        field("ZModem finish retry", 0, 255, LoadZmodemOptionsForm, StoreZmodemOptionsForm,
              &ZF::FinishRetry, &TransferOptions::OptZmodemFinishRetry,
              signed32(&SR::ZmodemFinishRetry)),
        field("ZModem window size", 0, 0x7FFFFFFF, LoadZmodemOptionsForm, StoreZmodemOptionsForm,
              &ZF::WindowSize, &TransferOptions::OptZmodemWindowSize,
              signed32(&SR::ZmodemWindowSize)),
        field("ASCII character delay", 0, 9999, LoadAsciiOptionsForm, StoreAsciiOptionsForm,
              &AF::CharDelay, &TransferOptions::OptAsciiCharDelay, word(&SR::AsciiCharDelay)),
        field("ASCII line delay", 0, 9999, LoadAsciiOptionsForm, StoreAsciiOptionsForm,
              &AF::LineDelay, &TransferOptions::OptAsciiLineDelay, word(&SR::AsciiLineDelay)),
        field("ASCII EOL character", 0, 255, LoadAsciiOptionsForm, StoreAsciiOptionsForm,
              &AF::EolChar, &TransferOptions::OptAsciiEol, byte(&SR::AsciiEolChar)),
        field("Kermit pad count", 0, 94, LoadKermitOptionsForm, StoreKermitOptionsForm,
              &KF::PadCount, &TransferOptions::OptKermitPadCount, signed32(&SR::KermitPadCount)),
        field("Kermit pad character", 0, 255, LoadKermitOptionsForm, StoreKermitOptionsForm,
              &KF::PadChar, &TransferOptions::OptKermitPadChar, byte(&SR::KermitPadChar)),
        field("Kermit high-bit prefix", 0, 255, LoadKermitOptionsForm, StoreKermitOptionsForm,
              &KF::HighbitPrefix, &TransferOptions::OptKermitHighbitPrefix,
              byte(&SR::KermitHighbitPrefix)),
        field("Kermit repeat prefix", 0, 255, LoadKermitOptionsForm, StoreKermitOptionsForm,
              &KF::RepeatPrefix, &TransferOptions::OptKermitRepeatPrefix,
              byte(&SR::KermitRepeatPrefix)),
        field("Kermit control prefix", 0, 255, LoadKermitOptionsForm, StoreKermitOptionsForm,
              &KF::ControlPrefix, &TransferOptions::OptKermitCtlPrefix,
              byte(&SR::KermitCtlPrefix)),
        field("Kermit max length", 10, 1024, LoadKermitOptionsForm, StoreKermitOptionsForm,
              &KF::MaxLen, &TransferOptions::OptKermitMaxLen, signed32(&SR::KermitMaxLen)),
        field("Kermit terminator", 0, 255, LoadKermitOptionsForm, StoreKermitOptionsForm,
              &KF::Terminator, &TransferOptions::OptKermitTerminator,
              byte(&SR::KermitTerminator)),
        field("Kermit windows", 1, 27, LoadKermitOptionsForm, StoreKermitOptionsForm,
              &KF::Windows, &TransferOptions::OptKermitWindows, signed32(&SR::KermitWindows)),
    };
    for (const Field& f : fields) {
        // The preset value is the middle of the range, for example 517 for the Kermit max length
        // of 10 to 1024.
        const int64_t old = (f.Low + f.High) / 2;
        // Pairs each typed text with the value it must give, or nullopt when the old value must
        // stay. "0" is taken only when Low is 0. "2147483648" is one past the largest int32, so it
        // is refused even for the window size, whose High is 0x7FFFFFFF. A digit followed by "x"
        // and an empty text are not numbers.
        const std::pair<std::string, std::optional<int64_t>> tries[] = {
            {"-1", std::nullopt},
            {"0", f.Low == 0 ? std::optional<int64_t>(0) : std::nullopt},
            {std::to_string(f.Low), f.Low},
            {std::to_string(f.High), f.High},
            {std::to_string(f.Low - 1), std::nullopt},
            {std::to_string(f.High + 1), std::nullopt},
            {"2147483648", std::nullopt},
            {std::to_string(f.Low) + "x", std::nullopt},
            {"", std::nullopt},
        };
        for (const auto& [typed, taken] : tries) {
            SCOPED_TRACE(std::string(f.Name) + " \"" + typed + "\"");
            // The option is preset before every try, so a refused text must leave exactly old and
            // not the value from the previous try.
            f.SetOld(old);
            f.Store(typed);
            EXPECT_EQ(f.Option(), taken.value_or(old));
            // Only the option is preset, never the record. A record equal to old after a refusal
            // therefore shows that OK copies the kept option into the setting.
            if (f.Setting) EXPECT_EQ(f.Setting(), taken.value_or(old));
        }
    }
}

// The form's three check buttons, at indexes 0, 1 and 2, are stored as 1, 2 and 5. Loading the
// form maps each stored value back to its index.
TEST_F(OptionForms, KermitCheckIsStoredAsOneTwoOrFive) {
    struct Case {
        int index;
        uint8_t stored;
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 5}}) {
        KermitOptionsForm k = LoadKermitOptionsForm();
        k.CheckIndex = c.index;
        StoreKermitOptionsForm(k);
        EXPECT_EQ(s.KermitBlockCheck.Get(), c.stored) << c.index;
        EXPECT_EQ(LoadKermitOptionsForm().CheckIndex, c.index);
    }
    // A value the form has no button for shows none and is kept on OK.
    Options.OptKermitCheck = 3;
    KermitOptionsForm k = LoadKermitOptionsForm();
    // -1 means that no button is selected. Storing the form with -1 leaves the 3 in place instead
    // of mapping it to any stored value.
    EXPECT_EQ(k.CheckIndex, -1);
    StoreKermitOptionsForm(k);
    EXPECT_EQ(Options.OptKermitCheck, 3);
}

// Maps each protocol list index to the form its Configure button opens: 0 opens none, 1 ASCII, 2
// Kermit, 3 to 8 X/YModem and 9 ZMODEM. The ASSERT fails while the table and ProtocolListItems
// differ in length, and an index of -1 (no selection) opens none.
TEST(OptionFormRules, ConfigureOpensTheProtocolsForm) {
    const ProtocolForm expected[] = {
        ProtocolForm::None,    ProtocolForm::Ascii,   ProtocolForm::Kermit,  ProtocolForm::XyModem,
        ProtocolForm::XyModem, ProtocolForm::XyModem, ProtocolForm::XyModem, ProtocolForm::XyModem,
        ProtocolForm::XyModem, ProtocolForm::Zmodem};
    ASSERT_EQ(std::size(expected), ProtocolListItems().size());
    for (int i = 0; i < int(std::size(expected)); ++i)
        EXPECT_EQ(ConfigureFormFor(i), expected[i]) << ProtocolListItems()[size_t(i)];
    EXPECT_EQ(ConfigureFormFor(-1), ProtocolForm::None);
}

// A backslash is added only when one is missing. A bare drive and an empty text stay as they are,
// and for a quoted path the backslash goes inside the closing quote.
TEST(OptionFormRules, DirectoryChooserAddsOneBackslash) {
    struct Case {
        const char* typed;
        const char* shown;
    };
    for (const Case c : {Case{"C:\\files", "C:\\files\\"}, Case{"C:\\files\\", "C:\\files\\"},
                         Case{"C:", "C:"}, Case{"\"C:\\a b\"", "\"C:\\a b\\\""}, Case{"", ""}}) {
        EXPECT_EQ(DirectoryWithSlash(c.typed), c.shown) << c.typed;
    }
}

}  // namespace
}  // namespace transfer
