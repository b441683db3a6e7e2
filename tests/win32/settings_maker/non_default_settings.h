#pragma once
// A settings record in which the fields the menus' dialogs show hold values other than the
// defaults, each one a value a user can give: the dialogs' round trip runs over it as over the
// defaults, and the settings maker writes it for the end to end tests.
#include "commands/password_scramble.h"
#include "commands/settings_record.h"

namespace settings_maker {

inline void ApplyNonDefaultSettings(commands::SettingsRecord& r) {
    // Transfers: a lock of 1 (the box shows only 2), a ZMODEM window, every option moved.
    r.DownloadLock = 1;
    r.DownloadDir = "C:\\down\\";
    r.ZmodemUseWindows = 1;
    r.ZmodemWindowSize.SetSigned(4096);
    r.ZmodemFileOption.Set(3);
    r.ZmodemFinishRetry.SetSigned(4);
    r.ZmodemOptionOverride = 1;
    r.ZmodemSkipNoFile = 1;
    r.ZmodemAutoReceive = 1;
    r.KermitAutoReceive = 1;
    r.KermitUseWindows = 1;
    r.KermitWindows.SetSigned(8);
    r.KermitBlockCheck.Set(5);
    r.KermitMaxLen.SetSigned(1000);
    r.KermitPadCount.SetSigned(2);
    r.XferFinishWait.SetSigned(30);
    r.XferWriteFailAction.Set(2);
    r.XferIncludeDir = 1;
    r.XferUpcaseNames = 1;
    r.XYBlockWait.SetSigned(45);
    r.AsciiCharDelay.Set(15);
    r.AsciiLineDelay.Set(250);
    r.AsciiCRTranslation.Set(2);
    r.AsciiLFTranslation.Set(1);
    r.AsciiEolChar = 10;
    r.AsciiSuppressCtrlZ = 1;
    r.XferAskAs = 1;
    r.XferDebug = 1;
    r.ZmodemRecover = 1;
    r.KermitPadChar = 1;
    r.KermitHighbitPrefix = '!';
    r.KermitRepeatPrefix = '%';
    r.KermitCtlPrefix = '?';
    r.KermitTerminator = 12;
    // The window: a title of its own beyond ASCII (in the ANSI code page, 1252 here), a style
    // without a maximise box.
    r.WindowTitle =
        "Termin\xE4l \xFC"
        "ber eins";
    r.WindowStyle.Set(0x00CE0000);
    // A custom screen size kept by its mode name, wider than 80 columns.
    r.ScreenModeName = "100X40";
    r.ScreenColumns = 100;
    // The screen's face, its cells and bold for the wide class (the screen's here); the colours.
    r.ScreenFontName = "Courier New";
    r.ScreenFontCharset = 0;
    r.FontCellSize[0].Set(15);
    r.FontCellSize[1].Set(9);
    r.FontCellSize[2].Set(14);
    r.FontCellSize[3].Set(7);
    r.FontOption = {0, 1};
    r.VariableFonts = 1;
    r.AttrUnderlineMode = 3;
    r.AttrColors[0].Set(14);
    // The character sets: national sets, DEC for the screen's 8 bits, a code page for printing.
    r.CharsetMode = 5;
    r.PassthroughCharset = 2;
    r.CharsetKind = 16;
    r.PassthroughCodePage.Set(437);
    // Connection and login texts.
    r.HostName = "host.example";
    r.SocksHost = "socks.example";
    r.UserName = "user";
    r.Password = commands::ScramblePasswordWithKey("secret", {3, 5, 7, 11});
    r.RawPortName = "LPT3";
    r.TermNameList = "vt220;ansi";
    r.EnvironmentText = "A=1;B=${OZM_PROGRAM}";
    r.AnswerBack = "answer\r";  // the command stores each "|" as a CR
    r.PhoneNumber = "5551234";
    r.DialRetryWait.Set(70);
    r.DialRetryCount.Set(4);
    r.FlushTimer.Set(9);
    // Advanced options.
    r.CaptureCtrlMode = 1;
    r.RemoteCmd11 = 1;
    r.RemoteCmd1C = 1;
    r.SingleInstance = 2;
    r.InactivityTimeout.Set(30);
    r.LoginWizard = 0;
    r.AllowAccelerators = 0;
    r.CtrlRPassthrough = 0;
    r.CtrlXPassthrough = 0;
    r.TelnetNegotiation = 0;
    r.SendWindowSize = 0;
    r.EuroChar = 0x80;
    r.OutputFileCharset = 3;
    r.BeepPitch.Set(16);
    r.AutoShowGif = 1;
    r.DebugPrinting = 1;
    r.PrintInitFile = "init.prn";
    r.AuxDebug = 1;
    r.LoginPrompts = "name:,user:";
    r.PasswordPrompts = "pass:";
    r.PromptSeparator = ',';
    r.OldScoAnsi = 1;
    r.BidiOptions.Set(0x22);
    r.RightToLeft = 1;
    r.ReviewLines.Set(500);
    r.PrintScreenKey = 0;
    r.NumLockProgrammable = 1;
    r.StartupKey.Set(60);
    r.KioskFunctions = 0;
    r.SaveMode = 2;
    r.SrpAuthMode = 2;
    r.SrpEncryptMode = 2;
    r.AllowQuit = 0;
    r.MouseLeftDouble.Action = 3;
    r.MouseRightClick.Action = 2;
    r.MouseRightDouble.Action = 5;
    r.MouseMiddleClick.Action = 6;
    r.MouseMiddleDouble.Action = 12;
    r.MouseWheelAction = 2;
    r.BlockType = 2;
    r.PasteOneLine = 1;
    // The print wizard's boxes.
    r.PrintPreview = 1;
    r.PrintAutoOrientation = 1;
    r.MiniPages = 0;
    r.GuessLinage = 0;
    r.NiceMargins = 1;
}

}  // namespace settings_maker
