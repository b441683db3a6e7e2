#pragma once
// The print wizard: holds back the start of a print job, looks at it, and
// chooses the print mode, page length, orientation, pitch, font size and
// margins before the first page starts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace printing {

inline constexpr size_t kWizardLines = 700;
// Bytes held at most: a job without line ends is analysed when it reaches them.
inline constexpr size_t kWizardByteCap = 256 * 1024;

struct WizardBuffer {
    std::vector<std::string> Lines;  // 701 entries, each with its line end
    size_t Current = 0;              // index of the current (last) line
    size_t Bytes = 0;
    uint8_t Kind = 0, Flag = 0;  // encoding and national set of the job's first text
    size_t FirstLine = 0, FirstOffset = 0;
};
extern WizardBuffer Wizard;

// The results of the analysis, kept for the debug trace and the tests.
struct WizardAnalysis {
    int32_t PageSize = -1;  // lines per page; -1 unknown
    int32_t LongestLine = 0;
    bool Landscape = false;
    bool MiniPage = false;
    int32_t CharWidthDots = 0, LineHeightDots = 0, LeftMargin = 0, TopMargin = 0;
};
extern WizardAnalysis LastAnalysis;

[[nodiscard]] bool WizardBufferText(std::string_view text, uint8_t kind, uint8_t flag);
[[nodiscard]] bool AnalyzePrintJob();
[[nodiscard]] bool EmitBufferedLines();
void FreeWizardBuffer();
int32_t GuessPageLength();
// Columns of the longest line from the first line on (tabs, backspaces, CR and UTF-8 counted).
int32_t LongestLineColumns();
int32_t LineDistance(std::string_view a, std::string_view b, int32_t weight);

}  // namespace printing
