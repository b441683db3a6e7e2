#pragma once
// A printer that records what is drawn and written on it: the device of
// native runs and tests. GDI pages are lists of drawn texts, spooler jobs a
// byte string; raw names are real files unless a test scripts the writes.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "printing/engine/print_device.h"

namespace printing {

struct DrawnText {
    int32_t X = 0, Y = 0;
    std::u16string Text;
    int32_t FontHeight = 0;
    bool Bold = false, Underline = false;
    // Drawn through the system's glyph placement, and then whether it read right to left.
    bool Placed = false, PlacedRightToLeft = false;
    // The font's turn in tenths of a degree, and the run's length along it: the advances given,
    // else the characters' widths.
    int32_t Escapement = 0, Width = 0;
};

struct RecordedPage {
    std::vector<DrawnText> Texts;
    int32_t Pictures = 0;
    std::vector<PixelRect> PictureRects;  // where each picture went
    std::vector<std::vector<uint8_t>> PictureBlocks;  // each picture as it was handed over
    struct Filled {
        PixelRect Rect;
        uint32_t Fill = 0;
        int32_t Frame = 0;
    };
    std::vector<Filled> Rects;
    struct Glyph {
        PixelRect Cell;
        std::u16string Chars;
        std::vector<std::string> Faces;  // the fall-back faces it was given
    };
    std::vector<Glyph> Glyphs;  // cells drawn through the glyph fallback
};

struct ScriptedWrite {
    uint32_t Taken = 0;  // bytes the write takes (capped at the length)
    uint32_t Error = 0;  // error reported; 0 = the call succeeded
};

// A portrait letter DEVMODE of the fake printer (default source 7, automatic).
std::vector<uint8_t> FakeDevMode();

struct RecordingDevice {
    DeviceCaps Caps{300, 300, 2400, 3150, 2550, 3300, 75, 75};
    PrinterSelection Default{"winspool,Fake Printer,FAKE:", true, FakeDevMode()};
    std::vector<uint8_t> DevMode;  // the DEVMODE of the device context
    std::string Port = "FAKE:";
    // Failures a test asks for.
    bool FailCreateDC = false, FailStartDoc = false, FailStartPage = false, FailEndPage = false;
    bool FailSpoolOpen = false, FailSpoolStartDoc = false, NoPassthrough = false;
    bool FailTextWidth = false, NoDefaultPrinter = false, FailFitCount = false;
    bool FailPlacement = false;
    // The characters the printer font covers.
    console::UnicodeRangeTable FontCoverage{{0x20, 0x7E}, {0xA0, 0xFF}};
    // A face's own coverage, where it differs from FontCoverage.
    std::map<std::string, console::UnicodeRangeTable> FaceCoverage;
    uint32_t SetupAnswer = 0;        // what the printer dialog answers
    int32_t ProportionalWidths = 0;  // above 0: a proportional font, widths vary by character
    // Above 0: the advance of every character in the fall-back face that draws what the print
    // font lacks; else the print font's own width.
    int32_t FallbackWidth = 0;
    // The faces the printer has (every face when empty), the face it gives for one it lacks,
    // and the faces of variable pitch.
    std::vector<std::string> InstalledFaces;
    std::string SubstituteFace = "Courier New";
    std::vector<std::string> ProportionalFaces;
    std::vector<std::string> FixedFaces{"Courier New"};
    std::vector<uintptr_t> DeletedFonts;
    // What happened, in order: "CreateDC", "StartDoc", "StartPage", "EndPage", "EndDoc",
    // "AbortDoc", "DeleteDC", "SpoolOpen <name>", "SpoolEndPage", "SpoolAbort", "RawOpen <name>",
    // "RawClose" ...
    std::vector<std::string> Events;
    bool HasDC = false, DocOpen = false, PageOpen = false;
    std::string DocOutput;
    std::vector<RecordedPage> Pages;  // finished and current pages of GDI documents
    std::string Passthrough;          // bytes sent with the PASSTHROUGH escape
    std::string Spooled;              // spooler bytes
    int32_t SpoolPages = 0;
    bool SpoolOpen = false, SpoolDocOpen = false;
    std::vector<std::vector<uint8_t>> ResetDevModes;
    FontRequest LastFont;
    FontMetrics Font;
    std::deque<ScriptedWrite> RawScript;  // when not empty, raw writes follow it
    std::string RawScripted;              // bytes the scripted writes took
    int32_t OpenRawFiles = 0;
    bool FailRawOpen = false;
};

extern RecordingDevice Recorder;
// The device's page as its DEVMODE sets it: landscape swaps the sides; a
// user paper size sets the length.
DeviceCaps RecordedCaps();
// Clears the recording and installs the recording device.
void ResetRecordingDevice();
PrintDevice RecordingPrintDevice();

// The text of a recorded page as lines: texts sorted by y, then x, joined
// with blanks by their x positions at the given column width.
std::vector<std::string> RecordedLines(const RecordedPage& page, int32_t left, int32_t columnWidth);

}  // namespace printing
