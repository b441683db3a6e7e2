#pragma once
// A settings record in which the fields the menus' dialogs show hold values other than the
// defaults, each one a value a user can give: the dialogs' round trip runs over it as over the
// defaults, and the settings maker writes it for the end to end tests.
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
    // The window: a title of its own, a style without a maximise box.
    r.WindowTitle = "Terminal one";
    r.WindowStyle.Set(0x00CE0000);
    // A custom screen size kept by its mode name.
    r.ScreenModeName = "100X40";
    // Connection and login texts.
    r.HostName = "host.example";
    r.SocksHost = "socks.example";
    r.UserName = "user";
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
    r.MouseLeftDouble.Action = 3;
    r.MouseRightClick.Action = 2;
}

}  // namespace settings_maker
