// The print job's roads (GDI, spooler, raw), its failures and what a
// refused or cancelled job gives back, the idle flush, the messages.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "printing/engine/recording_device.h"
#include "printing/print_fixture.h"
#include "../common/file_contents.h"

namespace printing::test {
namespace {

using commands::Settings;

using test_files::ReadFile;

std::string TempPath(const char* name) {
    // The process id in the name keeps test processes running at once from sharing files.
    return (std::filesystem::temp_directory_path() /
            (std::string("vz_print_") + std::to_string(::getpid()) + "_" + name))
        .string();
}

TEST_F(PrintTest, PrinterErrorTextsNameTheCodeAndItsDetail) {
    const struct {
        uint32_t Code;
        bool Dialog;
        std::string Text;
    } cases[] = {
        {0x20005002, false, "Windows Printer Error 5002: Can't open device"},
        {0x20005003, false, "Windows Printer Error 5003: "},
        {5, false, "Windows Printer Error 5: Access is denied."},
        {0x1008, true, "Printer dialog error 4104: No default printer is assigned"},
        {0x1007, true, "Printer dialog error 4103: No printers are defined on the system"},
    };
    // Printer codes show their low part in hexadecimal (0x20005002 as 5002) and take their detail
    // from SystemErrorText, which is empty except for 5. Dialog codes show in decimal (0x1008 as
    // 4104).
    for (const auto& c : cases)
        EXPECT_EQ(c.Dialog ? PrinterDialogErrorText(c.Code) : PrinterErrorText(c.Code), c.Text);
}

TEST_F(PrintTest, DebugLinesEndInOneLineEnd) {
    PrinterDebugLog("one");
    PrinterDebugLog("two\r\n");
    // A line without a line end gets one, and a line with one gets no second.
    EXPECT_EQ(seen.Debug, (std::vector<std::string>{"one\r\n", "two\r\n"}));
}

TEST_F(PrintTest, GdiJobPrintsLinesAndClosesWithItsPage) {
    Settings.PrintWizard = 0;
    ASSERT_TRUE(PrintString("hello\r\nworld\r\n", kTextAnsi, 0, false));
    ClosePrintJob(false, true);
    ASSERT_EQ(Recorder.Pages.size(), 1u);
    EXPECT_EQ(PageLines(0), (std::vector<std::string>{"hello", "world"}));
    EXPECT_TRUE(Happened("EndDoc"));
    EXPECT_FALSE(Happened("AbortDoc"));
    EXPECT_EQ(PrintJob.PageState, 0);
}

TEST_F(PrintTest, TextOfNulsPrintsNothingAndSucceeds) {
    Settings.PrintWizard = 0;
    EXPECT_TRUE(PrintString(std::string(5, '\0'), kTextAnsi, 0, false));
    EXPECT_TRUE(Recorder.Pages.empty() || Recorder.Pages[0].Texts.empty());
}

TEST_F(PrintTest, SpoolerJobMakesAPagePerPieceAndEndsWithFormFeed) {
    Settings.PrintWizard = 0;
    Settings.PrintLevel = ModeSpooler;
    // Only the part before the comma names the queue, as the "SpoolOpen Queue" event shows.
    Settings.SpoolerPrinter = "Queue,ignored";
    ASSERT_TRUE(
        PrintString("\x1b"
                    "E raw",
                    kTextUnchanged, 0, false));
    ClosePrintJob(false, true);
    EXPECT_TRUE(Happened("SpoolOpen Queue"));
    // The bytes are spooled unchanged, and the close adds a form feed.
    EXPECT_EQ(Recorder.Spooled,
              "\x1b"
              "E raw\f");
    EXPECT_TRUE(Happened("SpoolEndDoc"));
    EXPECT_TRUE(Happened("SpoolClose"));
    EXPECT_FALSE(Happened("SpoolAbort"));
}

// Every road that opened something and is refused gives it back.
TEST_F(PrintTest, RefusedJobsCloseWhatTheyOpened) {
    const struct {
        const char* Name;
        uint8_t Level;
        // A capture-free lambda converts to this function pointer. Each case sets up its own
        // failure this way.
        void (*Arrange)();
        std::vector<std::string> Expected;
        uint32_t Error;
    } cases[] = {
        {"spooler document refused",
         ModeSpooler,
         [] { Recorder.FailSpoolStartDoc = true; },
         {"SpoolClose"},
         kPrintErrorOpen},
        {"GDI document refused", ModeGdi, [] { Recorder.FailStartDoc = true; }, {"DeleteDC"}, 5},
        {"no passthrough",
         ModePassthrough,
         [] { Recorder.NoPassthrough = true; },
         {"DeleteDC"},
         kPrintErrorNoPassthrough},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetRecordingDevice();
        ResetPrintEngine();
        Settings.PrintWizard = 0;
        Settings.PrintLevel = c.Level;
        Settings.SpoolerPrinter = "Queue";
        c.Arrange();
        EXPECT_FALSE(PrintString("x", kTextAnsi, 0, false));
        EXPECT_EQ(PrintJob.PageState, 0);
        EXPECT_EQ(PrintJob.LastPrintError, c.Error);
        for (const std::string& e : c.Expected) EXPECT_TRUE(Happened(e)) << e;
        // Whichever road was refused, neither a spool handle nor a device context stays open.
        EXPECT_FALSE(Recorder.SpoolOpen);
        EXPECT_FALSE(Recorder.HasDC);
    }
}

TEST_F(PrintTest, CancellingAnOpenJobAbortsItsDocument) {
    Settings.PrintWizard = 0;
    ASSERT_TRUE(PrintString("x", kTextAnsi, 0, false));
    CancelPrintJob(true);
    EXPECT_TRUE(Happened("AbortDoc"));
    EXPECT_FALSE(Recorder.HasDC);

    // The cancel ended the first job, so the changed level starts a new spooler job.
    Settings.PrintLevel = ModeSpooler;
    Settings.SpoolerPrinter = "Queue";
    ASSERT_TRUE(PrintString("x", kTextAnsi, 0, false));
    CancelPrintJob(true);
    EXPECT_TRUE(Happened("SpoolAbort"));
    EXPECT_FALSE(Recorder.SpoolOpen);
}

TEST_F(PrintTest, ClosingAJobWithoutDeviceContextEndsNoPage) {
    Settings.PrintWizard = 0;
    // PageState 2 is set without opening a job, so there is no device context. The close must
    // clear the state without ending a page.
    PrintJob.PageState = 2;  // a page state left without its device context
    ClosePrintJob(false, false);
    EXPECT_FALSE(Happened("EndPage"));
    EXPECT_EQ(PrintJob.PageState, 0);
}

TEST_F(PrintTest, RawDeviceThatCannotOpenRefusesTheJob) {
    Settings.PrintWizard = 0;
    Settings.PrintLevel = ModeRaw;
    Settings.RawPortName = "/nonexistent-folder/port";
    Settings.DebugPrinting = 1;
    EXPECT_FALSE(PrintString("data", kTextUnchanged, 0, false));
    EXPECT_EQ(PrintJob.LastPrintError, kPrintErrorOpen);
    EXPECT_EQ(PrintJob.PageState, 0);
    // A failed open asks no busy question. It reports 5001 with an empty detail, and logs a line
    // that starts with the open error and the port.
    EXPECT_EQ(seen.Retries, 0);
    ASSERT_FALSE(seen.Boxes.empty());
    EXPECT_EQ(seen.Boxes.back(), "Windows Printer Error 5001: ");
    EXPECT_EQ(seen.Debug.front().rfind("Error on rawprint_open of /nonexistent-folder/port: ", 0),
              0u);
}

TEST_F(PrintTest, RawJobWritesBytesExactlyAndClosesThePort) {
    Settings.PrintWizard = 0;
    Settings.PrintLevel = ModeRaw;
    const std::string path = TempPath("raw");
    Settings.RawPortName = path;
    // The length is given, so the string keeps its NUL byte and 0xFF. The file must hold all 11
    // bytes and the added form feed.
    const std::string bytes("\x1b[0m\x00\xff text", 11);
    ASSERT_TRUE(PrintString(bytes, kTextUnchanged, 0, false));
    ClosePrintJob(false, true);
    EXPECT_EQ(ReadFile(path), bytes + "\f");
    EXPECT_EQ(Recorder.OpenRawFiles, 0);
    std::filesystem::remove(path);
}

TEST_F(PrintTest, RawWritesRetryBusyAndFailOnOtherErrors) {
    const struct {
        const char* Name;
        // Each scripted write gives the bytes taken and an error code. {0,5} and {0,1121} are
        // answered by trying again, and {0,6} and {30,87} end the write at once. Bytes already
        // taken stay taken.
        std::vector<ScriptedWrite> Script;
        int RetryAnswers;
        bool Result;
        std::string Taken;
        int Questions;
    } cases[] = {
        {"a short write keeps the rest", {{40, 0}, {60, 0}}, 0, true, std::string(100, 'x'), 0},
        {"busy then taken", {{0, 5}, {0, 1121}, {100, 0}}, 0, true, std::string(100, 'x'), 0},
        {"another error fails at once", {{0, 6}}, 0, false, "", 0},
        {"an error after part of it fails", {{30, 87}}, 0, false, std::string(30, 'x'), 0},
        {"nothing taken, Cancel", std::vector<ScriptedWrite>(400, {0, 5}), 0, false, "", 1},
        {"nothing taken, Retry once then Cancel", std::vector<ScriptedWrite>(800, {0, 5}), 1, false,
         "", 2},
    };
    const std::string path = TempPath("busy");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetRecordingDevice();
        seen.Retries = 0;
        seen.RetryAnswers = c.RetryAnswers;
        seen.PumpAdvanceMs = 100;  // ten seconds pass in about 180 busy turns
        Recorder.RawScript.assign(c.Script.begin(), c.Script.end());
        RawPrintFile file;
        ASSERT_TRUE(rawprint_open(path, file));
        EXPECT_EQ(RawPrintWrite(file, std::string(100, 'x'), true), c.Result);
        EXPECT_EQ(Recorder.RawScripted, c.Taken);
        EXPECT_EQ(seen.Retries, c.Questions);
        // The busy flag is cleared however the write ends.
        EXPECT_FALSE(PrinterBusy);
        EXPECT_EQ(RawPrintClose(file), 0);
    }
    RawPrintFile file;
    // A RawPrintFile that was never opened takes an empty write but refuses any bytes.
    EXPECT_TRUE(RawPrintWrite(file, "", true));
    EXPECT_FALSE(RawPrintWrite(file, "x", true));
    std::filesystem::remove(path);
}

TEST_F(PrintTest, WriteOutputLineCutsPiecesAndStopsAtTheFirstRefusal) {
    Settings.PrintWizard = 0;
    Settings.PrintLevel = ModeRaw;
    const std::string path = TempPath("pieces");
    Settings.RawPortName = path;
    // The first 255-byte piece is taken whole and the second meets an error. The third scripted
    // write stays unused, so the rest of the 600 bytes is never sent.
    Recorder.RawScript = {{255, 0}, {0, 6}, {90, 0}};
    EXPECT_FALSE(
        WriteOutputLine(PrinterOutput.PrinterFile, std::string(600, 'a'), kTextUnchanged, 0));
    EXPECT_EQ(Recorder.RawScripted.size(), 255u);
    EXPECT_EQ(Recorder.RawScript.size(), 1u);  // the third piece was not sent
    CancelPrintJob(false);
    std::filesystem::remove(path);
}

TEST_F(PrintTest, PrinterFileTakesBytesUnchangedAndNamesAreCaseSensitive) {
    const std::string path = TempPath("wprn");
    // The name is matched case-sensitively, so lower-case "wprn" opens a file by that name.
    Settings.PrinterName = "wprn";  // not the Windows printer: a file of that name
    ASSERT_TRUE(OpenPrinterTextFile(path));
    PrintHostPort.ConvertTextEncoding = [](std::string_view, uint8_t, uint8_t) {
        return std::string("converted");
    };
    // Unchanged text is written as it stands. OEM text to an OEM file is also not converted. Only
    // the ANSI line goes through ConvertTextEncoding.
    EXPECT_TRUE(WriteOutputLine(PrinterOutput.PrinterFile, "\xe9t\xe9", kTextUnchanged, 0));
    Settings.OutputFileCharset = kTextOem;
    EXPECT_TRUE(WriteOutputLine(PrinterOutput.PrinterFile, "|", kTextOem, 0));
    EXPECT_TRUE(WriteOutputLine(PrinterOutput.PrinterFile, "|", kTextAnsi, 0));
    ClosePrinterTextFile();
    EXPECT_EQ(ReadFile(path), "\xe9t\xe9|converted");
    std::filesystem::remove(path);
}

TEST_F(PrintTest, OutputErrorAsksAndAbortFails) {
    std::vector<char> answers{'R', 'I'};
    // A capture-free hook cannot hold the queue, so a static pointer reaches it.
    static std::vector<char>* queue;
    queue = &answers;
    PrintHostPort.OutputErrorChoice = [](std::string_view prompt) {
        EXPECT_EQ(prompt, "Output error; Ignore, Retry, Abort  ");
        if (queue->empty()) return 'A';
        const char c = queue->front();
        queue->erase(queue->begin());
        return c;
    };
    Settings.PrinterName = "LPT9";
    EXPECT_TRUE(
        WriteOutputLine(PrinterOutput.PrinterFile, "x", kTextUnchanged, 0));  // Retry, Ignore
    EXPECT_FALSE(WriteOutputLine(PrinterOutput.PrinterFile, "x", kTextUnchanged, 0));  // Abort
}

TEST_F(PrintTest, IdleFlushClosesTheJobOnlyWhenArmedAndNotCapturing) {
    const struct {
        int16_t Seconds;
        bool Capture;
        bool Closed;
    } cases[] = {{5, false, true}, {0, false, false}, {5, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Seconds);
        ResetRecordingDevice();
        ResetPrintEngine();
        Settings.PrintWizard = 0;
        Settings.FlushTimer.SetSigned(c.Seconds);
        seen.Capture = c.Capture;
        ASSERT_TRUE(PrintString("line\r\n", kTextAnsi, 0, false));
        PrinterIdleCheck();
        EXPECT_FALSE(Happened("EndDoc"));
        // Six seconds passes the five-second timer. The job closes only when the timer is set and
        // output is not captured. A closed job leaves the timer disarmed.
        manualClock.Now += 6000;
        PrinterIdleCheck();
        EXPECT_EQ(Happened("EndDoc"), c.Closed);
        EXPECT_EQ(PrinterOutput.IdleArmed, c.Seconds > 0 && !c.Closed);
    }
}

TEST_F(PrintTest, GutterAndColumnsMoveTheMargins) {
    PrintJob.BaseLeftMargin = 0;
    PrintJob.BaseRightMargin = 2100;
    PrintJob.Gutter = 100;
    PrintJob.PrintMode = ModeGdi;
    // Pages 1, 2 and 3 end: the next page's margins.
    const int32_t expected[][2] = {{0, 2000}, {100, 2100}, {0, 2000}};
    for (const auto& e : expected) {
        // A page with something drawn on it: a sheet.
        PrintJob.PageState = 2;
        PrintJob.DevicePage = true;
        ASSERT_TRUE(EndPrintPage());
        EXPECT_EQ(PrintJob.LeftMargin, e[0]);
        EXPECT_EQ(PrintJob.RightMargin, e[1]);
    }
    // The job is reset so that the earlier margins don't reach the raw column cases.
    PrintJob = PrintJobState{};
    PrintJob.PrintMode = ModeRaw;
    PrintJob.PageState = 2;
    PrintJob.BaseRightMargin = 2100;
    PrintJob.ColumnWidth = 1000;
    PrintJob.DpiX = 300;
    // Columns 1000 wide start at 0, 1000 and 2000. The last one keeps the 2100 margin. One more
    // step returns to 0 and a new page (PageState 1).
    ASSERT_TRUE(NextColumnOrPage());
    EXPECT_EQ(PrintJob.LeftMargin, 1000);
    ASSERT_TRUE(NextColumnOrPage());
    EXPECT_EQ(PrintJob.LeftMargin, 2000);
    EXPECT_EQ(PrintJob.RightMargin, 2100);
    ASSERT_TRUE(NextColumnOrPage());
    EXPECT_EQ(PrintJob.LeftMargin, 0);
    EXPECT_EQ(PrintJob.PageState, 1);
}

TEST_F(PrintTest, PrintFontTakesSizePairsAndFaces) {
    const struct {
        const char* First;
        double Size, Width;
        std::string Face;
    } cases[] = {{"10X6", 10, 6, "Courier New"},
                 {"10X6X2", 12, 0, "Courier New"},
                 {"9", 9, 0, "Courier New"},
                 {"Lucida Console", 12, 0, "Lucida Console"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.First);
        commands::ResetSettingsToDefaults();
        Settings.PrintFontCharset = 0;
        SetPrintFont(c.First, "");
        EXPECT_EQ(Settings.PrintFontSize.ToDouble(), c.Size);
        EXPECT_EQ(Settings.PrintFontWidth.ToDouble(), c.Width);
        EXPECT_EQ(Settings.PrintFontName.Str(), c.Face);
        EXPECT_EQ(Settings.PrintFontCharset, c.Face == "Courier New" ? 0 : 1);
    }
}

TEST_F(PrintTest, SavedDevModeIsCheckedBeforeUse) {
    const struct {
        const char* Name;
        uint16_t Size, Extra;
        size_t Expected;
        uint16_t ExtraKept;
    } cases[] = {{"usual", 156, 20, 176, 20},
                 {"too much driver data", 156, 120, 156, 0},
                 {"size past the field", 0xFFFF, 0, 0, 0},
                 {"size below the fixed part", 40, 0, 0, 0},
                 {"the whole field", 200, 0, 200, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Settings.PrinterDevMode.fill(0);
        Settings.PrinterDevMode[0] = 'P';
        Settings.PrinterDevMode[devmode::Size] = static_cast<uint8_t>(c.Size);
        Settings.PrinterDevMode[devmode::Size + 1] = static_cast<uint8_t>(c.Size >> 8);
        Settings.PrinterDevMode[devmode::DriverExtra] = static_cast<uint8_t>(c.Extra);
        Settings.PrinterSetupBlock.fill(0xAB);
        const std::vector<uint8_t> dm = SavedDevMode();
        ASSERT_EQ(dm.size(), c.Expected);
        if (dm.empty()) continue;
        EXPECT_EQ(devmode::Get16(dm, devmode::DriverExtra), c.ExtraKept);
        if (c.ExtraKept) EXPECT_EQ(dm.back(), 0xAB);
    }
}

TEST_F(PrintTest, SetupDialogKeepsDriverDataOnlyWhenItFits) {
    Settings.PrinterIsDefault = 1;
    std::vector<uint8_t> dm = FakeDevMode();
    devmode::Set16(dm, devmode::DriverExtra, 120);
    dm.resize(156 + 120, 0x11);
    Recorder.Default.DevMode = dm;
    ASSERT_TRUE(PrinterSetupDialog());
    // 156 + 120 bytes would not fit the saved field, so the driver data is dropped.
    EXPECT_EQ(devmode::Get16(Settings.PrinterDevMode, devmode::DriverExtra), 0);
    EXPECT_EQ(Settings.PrinterDevice.Str(), "winspool,Fake Printer,FAKE:");
    // The device string holds driver, printer and port. DeviceOfNames takes the printer.
    EXPECT_EQ(DeviceOfNames(Settings.PrinterDevice.Str()), "Fake Printer");
}

TEST_F(PrintTest, PrinterNameForRawPrinting) {
    Settings.RawPortName = "COM3";
    EXPECT_EQ(GetPrinterName(), "COM3");
    Settings.RawPortName = "";
    Recorder.Port = "LPT1:";
    // A port name is used as it stands. Otherwise the printer's port is used, with its trailing
    // colon removed.
    EXPECT_EQ(GetPrinterName(), "LPT1");
}

TEST_F(PrintTest, FaceThePrinterLacksFallsBack) {
    Settings.PrintWizard = 0;
    Settings.PrintFontName = "Missing Face";
    Settings.PrintFontWidth = commands::Real48::From(6);
    ASSERT_TRUE(PrintString("x\r\n", kTextAnsi, 0, false));
    EXPECT_EQ(Recorder.Font.Face, "Courier New");
    CancelPrintJob(false);
}

TEST_F(PrintTest, PclMacroOverlayIsCalledForEachPage) {
    Settings.PrintWizard = 0;
    ASSERT_TRUE(EnsurePrintPage());
    PrintJob.PclMacroPageCount = 3;
    // Each pass ends a line and moves on to the next page. The overlay call cycles through 3 macro
    // numbers: five pages give 4001, 4002, 4003, 4001, 4002.
    for (int page = 0; page < 5; ++page) ASSERT_TRUE(PrintNewLine() && NextColumnOrPage());
    EXPECT_EQ(Recorder.Passthrough,
              "\x1b&f4001y4X\x1b&f4002y4X\x1b&f4003y4X\x1b&f4001y4X\x1b&f4002y4X");
    CancelPrintJob(false);
}

TEST_F(PrintTest, RawPortThatIsNoSerialLineOnlyLogsItsOpening) {
    Settings.DebugPrinting = 1;
    const std::string path = TempPath("lpt");
    RawPrintFile file;
    ASSERT_TRUE(rawprint_open(path, file));
    // A port name that is not a serial line gets no line setup: only the opening is logged, and no
    // box is shown.
    RawPrintSerialSetup(file, "LPT1");
    EXPECT_EQ(seen.Debug, (std::vector<std::string>{"Opened raw print file: LPT1\r\n"}));
    EXPECT_TRUE(seen.Boxes.empty());
    EXPECT_EQ(RawPrintClose(file), 0);
    std::filesystem::remove(path);
}

TEST_F(PrintTest, PagePictureAreasAreGuardedAgainstZero) {
    DeviceCaps caps{300, 300, 2400, 3150, 2550, 3300, 75, 75};
    PixelRect dst, src;
    // A zero picture width or zero physical page width is refused before any division by it.
    EXPECT_FALSE(PagePictureRects(0, 100, caps, dst, src));
    caps.PhysWidth = 0;
    EXPECT_FALSE(PagePictureRects(100, 100, caps, dst, src));
    caps.PhysWidth = 2550;
    ASSERT_TRUE(PagePictureRects(2550, 3300, caps, dst, src));
    // A full-page picture is cut to the printable area: the source starts at the 75-dot offset,
    // and both rects are 2400 wide.
    EXPECT_EQ(src.X, 75);
    EXPECT_EQ(src.Width, 2400);
    EXPECT_EQ(dst.Width, 2400);
}

TEST_F(PrintTest, EjectSendsFormFeedOnlyWhereNoPageEndEjects) {
    Settings.PrintWizard = 0;
    ASSERT_TRUE(PrintString("gdi", kTextAnsi, 0, false));
    ClosePrintJob(false, true);
    EXPECT_EQ(Recorder.Pages.size(), 1u);
    Settings.PrintLevel = ModeSpooler;
    Settings.SpoolerPrinter = "Q";
    ASSERT_TRUE(PrintString("spool", kTextAnsi, 0, false));
    ClosePrintJob(false, true);
    // A GDI page end ejects the sheet by itself. The spooler gets a form feed instead.
    EXPECT_EQ(Recorder.Spooled, "spool\f");
}

}  // namespace
}  // namespace printing::test

namespace printing::test {
namespace {

TEST_F(PrintTest, CharacterSetsHaveTheirCodePages) {
    const struct {
        uint8_t Charset;
        uint32_t CodePage;
    } cases[] = {{0, 1252}, {2, 42}, {128, 932}, {129, 949}, {130, 1361}, {134, 936},
                 {136, 950}, {177, 1255}, {238, 1250}, {77, 0}};
    // An unknown charset, such as 77, gives code page 0.
    for (const auto& c : cases) EXPECT_EQ(CharsetCodePage(c.Charset), c.CodePage) << int{c.Charset};
}

// Each page reads the printing offsets again: a driver may place each sheet's printable area
// anew.
TEST_F(PrintTest, EachPageReadsThePrintingOffsetsAgain) {
    Settings.PrintWizard = 0;
    // The form feed ends the first page. The changed offsets are read when the next page starts.
    ASSERT_TRUE(PrintString("one\f", kTextAnsi, 0, false));
    EXPECT_EQ(PrintJob.OffsetX, 75);
    Recorder.Caps.OffsetX = 90;
    Recorder.Caps.OffsetY = 60;
    ASSERT_TRUE(PrintString("two\r\n", kTextAnsi, 0, false));
    EXPECT_EQ(PrintJob.OffsetX, 90);
    EXPECT_EQ(PrintJob.OffsetY, 60);
    ClosePrintJob(false, false);
    EXPECT_EQ(Recorder.Pages.size(), 2u);
}

}  // namespace
}  // namespace printing::test
