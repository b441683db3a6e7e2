#pragma once
// A settings record in which the fields the menus' dialogs show hold values other than the
// defaults, each one a value a user can give: the dialogs' round trip runs over it as over the
// defaults, and the settings maker writes it for the end to end tests.
#include "commands/password_scramble.h"
#include "commands/settings_record.h"

namespace settings_maker {

// A switch the dialogs show as a box: the other of its two values from the default's.
inline void Flip(uint8_t& field, uint8_t byDefault) {
    field = byDefault ? 0 : 1;
}

inline void ApplyNonDefaultSettings(commands::SettingsRecord& r) {
    const commands::SettingsRecord& d = commands::DefaultSettings();
    // Transfers: a lock of 1 (the box shows only 2), a ZMODEM window, every option moved.
    r.DownloadLock = 1;
    r.DownloadDir = "C:\\down\\";
    Flip(r.ZmodemUseWindows, d.ZmodemUseWindows);
    r.ZmodemWindowSize.SetSigned(4096);
    r.ZmodemFileOption.Set(3);
    r.ZmodemFinishRetry.SetSigned(4);
    Flip(r.ZmodemOptionOverride, d.ZmodemOptionOverride);
    Flip(r.ZmodemSkipNoFile, d.ZmodemSkipNoFile);
    Flip(r.ZmodemAutoReceive, d.ZmodemAutoReceive);
    Flip(r.KermitAutoReceive, d.KermitAutoReceive);
    Flip(r.KermitUseWindows, d.KermitUseWindows);
    r.KermitWindows.SetSigned(8);
    r.KermitBlockCheck.Set(5);
    r.KermitMaxLen.SetSigned(1000);
    r.KermitPadCount.SetSigned(2);
    r.XferFinishWait.SetSigned(30);
    r.XferWriteFailAction.Set(2);
    Flip(r.XferIncludeDir, d.XferIncludeDir);
    Flip(r.XferUpcaseNames, d.XferUpcaseNames);
    r.XYBlockWait.SetSigned(45);
    r.AsciiCharDelay.Set(15);
    r.AsciiLineDelay.Set(250);
    r.AsciiCRTranslation.Set(2);
    r.AsciiLFTranslation.Set(1);
    r.AsciiEolChar = 10;
    Flip(r.AsciiSuppressCtrlZ, d.AsciiSuppressCtrlZ);
    Flip(r.XferAskAs, d.XferAskAs);
    Flip(r.XferDebug, d.XferDebug);
    Flip(r.ZmodemRecover, d.ZmodemRecover);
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
    Flip(r.VariableFonts, d.VariableFonts);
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
    Flip(r.RemoteCmd11, d.RemoteCmd11);
    Flip(r.RemoteCmd1C, d.RemoteCmd1C);
    r.SingleInstance = 2;
    r.InactivityTimeout.Set(30);
    Flip(r.LoginWizard, d.LoginWizard);
    Flip(r.AllowAccelerators, d.AllowAccelerators);
    Flip(r.CtrlRPassthrough, d.CtrlRPassthrough);
    Flip(r.CtrlXPassthrough, d.CtrlXPassthrough);
    Flip(r.TelnetNegotiation, d.TelnetNegotiation);
    Flip(r.SendWindowSize, d.SendWindowSize);
    r.EuroChar = 0x80;
    r.OutputFileCharset = 3;
    r.BeepPitch.Set(16);
    Flip(r.AutoShowGif, d.AutoShowGif);
    Flip(r.DebugPrinting, d.DebugPrinting);
    r.PrintInitFile = "init.prn";
    Flip(r.AuxDebug, d.AuxDebug);
    r.LoginPrompts = "name:,user:";
    r.PasswordPrompts = "pass:";
    r.PromptSeparator = ',';
    Flip(r.OldScoAnsi, d.OldScoAnsi);
    r.BidiOptions.Set(0x22);
    Flip(r.RightToLeft, d.RightToLeft);
    r.ReviewLines.Set(500);
    Flip(r.PrintScreenKey, d.PrintScreenKey);
    Flip(r.NumLockProgrammable, d.NumLockProgrammable);
    r.StartupKey.Set(60);
    Flip(r.KioskFunctions, d.KioskFunctions);
    r.SaveMode = 2;
    r.SrpAuthMode = 2;
    r.SrpEncryptMode = 2;
    Flip(r.AllowQuit, d.AllowQuit);
    r.MouseLeftDouble.Action = 3;
    r.MouseRightClick.Action = 2;
    r.MouseRightDouble.Action = 5;
    r.MouseMiddleClick.Action = 6;
    r.MouseMiddleDouble.Action = 12;
    r.MouseWheelAction = 2;
    r.BlockType = 2;
    Flip(r.PasteOneLine, d.PasteOneLine);
    // The print wizard's boxes.
    Flip(r.PrintPreview, d.PrintPreview);
    Flip(r.PrintAutoOrientation, d.PrintAutoOrientation);
    Flip(r.MiniPages, d.MiniPages);
    Flip(r.GuessLinage, d.GuessLinage);
    Flip(r.NiceMargins, d.NiceMargins);
}

}  // namespace settings_maker
