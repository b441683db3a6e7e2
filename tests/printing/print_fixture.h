/*
 * Runs the print engine against the recording printer. SetUp resets the settings, installs a
 * manual clock, and routes every host hook into the shared Seen record. It then resets the printer
 * and engine, and TearDown undoes the same in reverse. Tests read what the engine showed from seen
 * and what it drew from Recorder. They move time through manualClock.Now or seen.PumpAdvanceMs.
 * Since the hooks are capture-free lambdas, they reach these two inline globals directly, which is
 * why each SetUp starts them afresh.
 */
#pragma once
// A print engine on the recording printer, with the settings at their
// defaults, a clock the test moves and the boxes the engine shows recorded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/settings_record.h"
#include "console/tick_clock.h"
#include "printing/engine/recording_device.h"
#include "printing/print_interface.h"

namespace printing::test {

// Time moves only when a test changes Now or the code calls Sleep. It reports no performance
// counter.
class ManualClock : public platform::Clock {
  public:
    uint32_t Now = 1000000;
    uint32_t Milliseconds() override { return Now; }
    bool PerformanceFrequency(int64_t&) override { return false; }
    bool PerformanceCounter(int64_t&) override { return false; }
    void Sleep(uint32_t ms) override { Now += ms; }
};

struct Seen {
    std::vector<std::string> Boxes;
    std::vector<std::string> Debug;
    std::vector<std::string> Status;
    int Retries = 0;       // busy questions asked
    // AskRetry answers Retry while the count of questions is at most this. With 1, the first
    // question gets Retry and the second Cancel.
    int RetryAnswers = 0;  // how many of them answer Retry before Cancel
    // Each keyboard poll adds this many milliseconds, so code that polls while waiting reaches its
    // time limits.
    uint32_t PumpAdvanceMs = 0;
    bool Capture = false;
};
// These are inline so every test file shares one instance.
inline Seen seen;
inline ManualClock manualClock;

class PrintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        commands::ResetSettingsToDefaults();
        seen = Seen{};
        platform::SetClock(&manualClock);
        console::ResetTickClock();
        ResetPrintHost();
        PrintHostPort.MessageBox = [](std::string_view text, std::string_view) {
            seen.Boxes.emplace_back(text);
        };
        PrintHostPort.DebugWindowAppend = [](std::string_view line) {
            seen.Debug.emplace_back(line);
        };
        PrintHostPort.ShowStatusMessage = [](std::string_view text) {
            seen.Status.emplace_back(text);
        };
        PrintHostPort.AskRetry = [](std::string_view, std::string_view) {
            return ++seen.Retries <= seen.RetryAnswers;
        };
        PrintHostPort.PollKeyboard = [] { manualClock.Now += seen.PumpAdvanceMs; };
        PrintHostPort.SystemErrorText = [](uint32_t code) {
            // Only code 5 has a detail text. Any other code gives an empty detail.
            return code == 5 ? std::string("Access is denied.") : std::string();
        };
        PrintHostPort.CaptureToPrinter = [] { return seen.Capture; };
        // The printer and engine are reset after the hooks are in place, so the reset can already
        // report through them.
        ResetRecordingDevice();
        ResetPrintEngine();
    }
    void TearDown() override {
        ResetPrintEngine();
        ResetPrintHost();
        ResetRecordingDevice();
        platform::SetClock(nullptr);
        console::ResetTickClock();
        commands::ResetSettingsToDefaults();
    }
    static std::vector<std::string> PageLines(size_t page) {
        // In fixed pitch a column is one ColumnSpanWidth. In proportional pitch it is the font's
        // average width, kept at least 1. RecordedLines turns x positions into columns from
        // BaseLeftMargin.
        const int32_t columnWidth = PrintJob.CharWidth > 0
                                        ? ColumnSpanWidth(PrintJob.CharWidth, PrintJob.DpiX, 1, 1)
                                        : std::max(1, Recorder.Font.AveCharWidth);
        return RecordedLines(Recorder.Pages.at(page), PrintJob.BaseLeftMargin, columnWidth);
    }
    // Events must match exactly, so "SpoolOpen Queue" needs its queue name too.
    static bool Happened(const std::string& event) {
        for (const std::string& e : Recorder.Events)
            if (e == event) return true;
        return false;
    }
};

}  // namespace printing::test
