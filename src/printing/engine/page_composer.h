#pragma once
// Lays text out on GDI printer pages: keeps a line that has no line end yet,
// cuts text into runs and control characters, wraps runs at the right edge
// and starts pages on demand.

#include <cstddef>
#include <string_view>

namespace printing {

// With partial set, a trailing piece without CR or LF waits for the next call.
// False when the job failed.
[[nodiscard]] bool ComposePage(std::string_view text, bool utf8, bool partial);
// Prints the text still waiting for its line end.
[[nodiscard]] bool FlushComposer();
void ClearPendingComposerText();
// Bytes held back at most while their line end is awaited; longer text prints
// at once and wraps.
inline constexpr size_t kMaxPendingText = 4096;

// The markup scanner's seam: runs the tag at text[0] == '<' and gives the
// bytes it took; 0 prints the "<" as a character.
struct MarkupScanner {
    size_t (*RunTag)(std::string_view text);
    // The print wizard's prescan of a markup document held in Wizard: runs its
    // head and says where the text proper begins; false leaves the job as it is.
    bool (*Prescan)(size_t& firstLine, size_t& firstOffset);
};
extern MarkupScanner MarkupScannerPort;
void ResetComposer();

}  // namespace printing
