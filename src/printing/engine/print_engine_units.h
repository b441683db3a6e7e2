#pragma once
// The print engine's units call one another (the job, the page composer, the
// text helpers, the wizard, the device layer and the printer output): their
// entry points are declared here together, so each unit depends on this
// header alone.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/glyphs/glyph_fallback.h"
#include "printing/engine/print_device.h"
#include "printing/engine/raw_print.h"
#include "printing/markup/char_entities.h"

// ---- page composer
// Lays text out on GDI printer pages: keeps a line that has no line end yet,
// cuts text into runs and control characters, wraps runs at the right edge
// and starts pages on demand.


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
    // The analysed job's first page is open (a PCL overlay can be sent now).
    void (*JobOpened)();
    // The analysed job is open, its page not yet started: the overlays and
    // colours a markup head set go to the job.
    void (*HandOverlays)();
};
extern MarkupScanner MarkupScannerPort;

// What a markup document's head asks of the page, for the wizard's analysis.
struct MarkupPageRequest {
    bool Given = false;
    int32_t Length = -1, Width = -1;       // lines per page, columns
    int32_t Orientation = -1;              // 0 portrait, 1 landscape, 2 automatic
    int32_t RotateWidth = 100;
    double RotatePitch = 16.0;
    int32_t Paper = -1;
    int32_t PaperWidth = -1, PaperLength = -1;  // tenths of a millimetre
    int32_t Duplex = -1;                        // 1 off, 2 vertical, 3 horizontal, 4 left, 5 top
    int32_t Bin = -1;                           // the paper source
    int32_t DotsPerInch = 120;
    static constexpr int32_t kUnset = -32000;
    int32_t LeftMargin = kUnset, RightMargin = kUnset, TopMargin = kUnset, BottomMargin = kUnset;
    double PointSize = -1.0;               // FONT POINTSIZE
    double LineSpacing = -1.0;             // dots
    int32_t ColumnOffset = 0, ColumnGutter = 0;  // newspaper columns, dots; 0 offset = one column
};
// The paper sizes a markup may ask for, tenths of a millimetre: half an inch, the smallest sheet
// a driver takes, up to what the printer set-up's signed 16-bit fields hold.
inline constexpr int32_t kLeastPaperTenths = 127, kMostPaperTenths = 0x7FFF;
extern MarkupPageRequest MarkupPage;
void ResetComposer();

}  // namespace printing

// ---- print job
// The one print job: its print mode, page state machine, page geometry and
// print position, and the operations that open, page, move and close it.



namespace printing {

enum PrintModeValue : uint8_t { ModeGdi = 0, ModePassthrough = 1, ModeSpooler = 2, ModeRaw = 3 };

struct PrintJobState {
    uint32_t LastPrintError = 0;
    bool HasDC = false;        // a device context exists (modes 0 and 1)
    bool DocOpen = false;      // StartDoc or StartDocPrinter succeeded and is not ended yet
    bool SpoolerOpen = false;  // the spooler printer is open
    bool Selected = false;     // Selection holds the chosen printer
    PrinterSelection Selection;
    // A print found no printer and said so: the prints after it fail without a word until a
    // printer is chosen or the system has one again.
    bool NoPrinter = false;
    uint8_t PageState = 0;  // 0 no job, 1 job open, 2 page started
    // Some of the job's text came from the host: until the job ends, its
    // markup may name only plain files in the download folder.
    bool HostText = false;
    uint8_t PrintMode = 0;
    int32_t PclMacroPageCount = 0;
    int32_t PageNumber = 1;
    bool FontSizeIsCellHeight = false;
    double FontSize = 0;
    double CharWidth = 0;  // points per column; 0 proportional
    int32_t LeftMargin = 0, RightMargin = 0, BaseLeftMargin = 0, BaseRightMargin = 0;
    int32_t TopMargin = 0, PageBottom = 0, Gutter = 0, ColumnWidth = 0, ColumnGutter = 0;
    uint8_t FontCharset = 1;
    std::string FontFace;
    double LineHeight = 0;
    bool Bold = false, Underline = false, Italic = false;
    std::vector<uint8_t> PagePicture;  // packed device-independent bitmap drawn on each page
    std::string PageMetafile;          // metafile file played over each page; empty when none
    int32_t PageMetafileDpi = 120;     // the resolution it is measured at
    uint32_t TextColor = 0, BackColor = 0xFFFFFF;
    int32_t Rotation = 0;
    bool PrintRightToLeft = false;
    // Runs holding Hebrew or Arabic are placed by the system's glyph placement.
    bool BidiPlacement = false;
    int32_t MaxLinesPerPage = -1;
    int32_t LongestLine = -1, PageLines = -1;
    double AverageCharWidth = 0;
    int32_t OffsetX = 0, OffsetY = 0;
    int32_t DpiX = 0, DpiY = 0;
    int32_t PageHeight = 0, PageWidth = 0;
    uint32_t PrintCharset = 0, PrintCodePage = 0;
    int32_t PrintX = 0;
    double PrintY = 0;
    // How far down something on the current line reaches beyond the line's own
    // height (a barcode and its caption): the next line starts no higher.
    static constexpr double kNoLineBottom = -1e9;
    double LineBottom = kNoLineBottom;
    int32_t PrintColumn = 1, PrintLine = 1;
    int32_t SavedX = 0, SavedColumn = 1, SavedLine = 1;
    double SavedY = 0;
    char16_t LastPrintedChar = u' ';
    bool FontSelected = false;
    FontMetrics Metrics;
    // The printer's fall-back faces for characters the print font lacks, and the print font's
    // own coverage (read again when the font changes).
    console::FontBank PrinterFontList;
    console::UnicodeRangeTable PrintFontRanges;
    RawPrintFile Raw;
    bool PumpWhileBusy = true;
    bool KeyboardPolling = false;
    bool BrokeByLength = false;  // the last page ended at its line count or bottom  // the composer
                                 // polls the keyboard between pieces
    // The device's page is started: something was drawn on the started page. A page that nothing
    // is drawn on never reaches the device, so that no sheet comes out empty.
    bool DevicePage = false;
    // The document has a sheet: a device page was started in it.
    bool DocumentHasSheet = false;
    // The started page holds a screen image laid out on a page of its own: a text job goes on
    // the next page, a further screen below it.
    bool ScreenPage = false;
    // The print wizard: 0 no buffer, 1 buffering, 2 analysed and emitted.
    uint8_t WizardState = 0;
    uint8_t WizardMode = 0;
};

extern PrintJobState PrintJob;
void ResetPrintJob();

inline constexpr std::string_view kDocumentName = "VOVUZIVA doc";

[[nodiscard]] bool OpenPrintJob();
// Whether a job could start now: true when one is open or its road needs no system printer,
// else the printer is selected as the job's start selects it (a missing one is told once).
[[nodiscard]] bool PrinterWithinReach();
// Opens the job when none is open; false (after saying why) when it cannot be opened.
[[nodiscard]] bool EnsurePrintJob();
[[nodiscard]] bool EnsurePrintPage();
// Prints the text the wizard holds and ends the wizard's part of the job; false when the
// analysis or the preview refused it (the held text is dropped).
[[nodiscard]] bool PrintHeldText();
// Before a page laid out whole (the screen's image, a picture file): held text is printed, a job
// that cannot draw on a page is closed and a page that holds something ends, so that nothing
// else lands on the page. keepScreenPage leaves a started screen page for a further screen.
[[nodiscard]] bool ClearPageForImage(bool keepScreenPage);
[[nodiscard]] bool StartPrintPage();
// Starts the device's page of the started page, with the page's picture, when it has none yet;
// false (after saying why) when the device refuses it.
[[nodiscard]] bool StartDevicePage();
[[nodiscard]] bool EndPrintPage();
[[nodiscard]] bool NextColumnOrPage();
[[nodiscard]] bool PrintNewLine();
void ResetPrintColumn();
// Holds the margins and the gutter to a printable area of that many dots (a side of 0 or less is
// not known yet and holds nothing): the margins inside it, and the lines, with the gutter taken
// from them, at least a quarter of its width long and the page's at least a quarter of its height.
void HoldMarginsToSheet(int32_t width, int32_t height);
void ResetPageState();
void BackspacePrintPosition();
void ClosePrintJob(bool forgetPrinter, bool eject);
void EndPrintJob(bool forgetPrinter);
// Drops the job and everything it opened; logIt writes "Canceled print job".
void CancelPrintJob(bool logIt);
void SetPrintFont(std::string_view first, std::string_view second);
size_t PrintOverstrikeChar(std::string_view text, size_t index);
uint32_t CharsetCodePage(uint8_t charset);
// The preview's hook at each page end; false holds the page back.
extern bool (*PreviewPageHook)();
bool NoPreviewHook();

}  // namespace printing

// ---- print text
// Putting text on the printer page character by character: column widths,
// em-fraction spaces, character clusters (bytes, entities, UTF-8 with their
// combining marks), runs that stop at the right edge, and the end tag of the
// markup's literal blocks.


namespace console {
struct MonoGlyph;
}

namespace printing {

// Switches of the print markup that the composer reads; the markup scanner sets them.
struct MarkupSwitches {
    bool Tags = false;      // "<" starts a tag
    bool Entities = false;  // "&" starts a character entity
    bool Legacy = false;    // a LEGACY block is open ...
    char Trigger = 0;       // ... with this trigger character
    uint8_t BlockMode = 0;  // 1: inside XMP or LISTING, only the block's end tag is a tag
    bool InsideTag = false;
    bool Listing = false, Xmp = false;
};
extern MarkupSwitches Markup;

// A byte of the print text as the print font's code page reads it.
std::u16string ByteToWide(uint8_t byte);
// Width of an em-fraction space (U+2000..U+200B) at the job's font size; -1 for other characters.
int32_t EmSpaceWidth(char16_t ch);
// Width of wide text on the page; -1 when measuring fails.
int32_t PrintTextWidthW(std::u16string_view text, bool fixed, int32_t column);
// How many characters of the text fit the width in dots: leading em-fraction spaces while they
// fit, then the rest measured together (one at least when measuring fails).
int32_t CharsFitting(std::u16string_view text, int32_t width);
// Decodes the entity at text[0] == '&'; length is the bytes it takes (at
// least 1: an unknown entity is the "&" alone).
bool ParseCharEntity(std::string_view text, char32_t& character, size_t& length);
// Combining marks UTF-8 encoded at the start of the bytes (at most 9).
int CountUtf8Combining(std::string_view bytes);
size_t SubstrOffset(std::string_view text, std::string_view sub);
// Index of the ">" of "</LISTING>" or "</XMP>" at text[i] == '<' (closing the
// block), or i unchanged.
size_t MatchListingEnd(std::string_view text, size_t i);
// The next character cluster of the bytes: a character with the combining
// marks after it, composed where a precomposed character exists. used is at least 1.
std::u16string NextCluster(std::string_view bytes, bool utf8, bool entities, size_t& used);
// Where a piece of text in the job's font is drawn so that, turned by the font's rotation, it
// covers the place the line gave it (its top left corner at x, y) and lies on the printable area.
// Unturned text is drawn where it stands.
struct TextOrigin {
    int32_t X = 0, Y = 0;
};
TextOrigin TurnedTextOrigin(int32_t x, int32_t y, int32_t width);
// 1 when the job's font is turned a quarter anticlockwise (its lines run up the sheet and follow
// one another to the right), -1 a quarter clockwise (down the sheet, to the left), else 0.
int32_t QuarterTurn();
// How far right a left-to-right line may take the print position: the right margin, or in a
// quarter-turned font the text area's height on from the left margin.
int32_t LineEnd();
// How far down the lines may go: the page's foot, or in a quarter-turned font the text area's
// width on from the top margin.
int32_t LineFoot();
// The longest piece of text in the job's font whose turned box still fits the printable area;
// a large number when the font is not turned.
int32_t TurnedRunRoom();
// Prints one cluster at the print position, on a new line when it does not fit.
[[nodiscard]] bool PrintCluster(std::u16string_view cluster);
// Prints as much of the text as fits the line (at least one character at the
// line's start); the count printed, -1 on failure.
int32_t DrawTextRun(std::u16string_view text);
// A monochrome glyph bitmap (a line-graphics cell or a soft glyph) stretched over a cell of the
// page, its ink black on white; false when it cannot be drawn.
[[nodiscard]] bool StretchGlyphBitmap(const console::MonoGlyph& glyph, PixelRect cell);
// Prints the whole text, going to a new line where it does not fit.
[[nodiscard]] bool PrintWrapped(std::u16string_view text);

}  // namespace printing

// ---- print wizard
// The print wizard: holds back the start of a print job, looks at it, and
// chooses the print mode, page length, orientation, pitch, font size and
// margins before the first page starts.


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

// The page's printable area and offsets, and the layout chosen for it, to the debug log.
struct PageLayout {
    int32_t CharWidth = 0, Usable = 0, Left = 0, Top = 0;
    double LineHeight = 0;
    int32_t PageSize = -1;
    int32_t ResX = 300, ResY = 300;
};
void LogPrintableArea(const DeviceCaps& caps, int32_t resX, int32_t resY);
void LogPageLayout(const DeviceCaps& caps, const PageLayout& layout);

[[nodiscard]] bool WizardBufferText(std::string_view text, uint8_t kind, uint8_t flag);
[[nodiscard]] bool AnalyzePrintJob();
[[nodiscard]] bool EmitBufferedLines();
void FreeWizardBuffer();
int32_t GuessPageLength();
// Columns of the longest line from the first line on (tabs, backspaces, CR and UTF-8 counted).
// The longest buffered line in columns; in a markup document tags count nothing and a
// character entity counts as the character it stands for.
int32_t LongestLineColumns(bool markupDocument = false);
int32_t LineDistance(std::string_view a, std::string_view b, int32_t weight);

}  // namespace printing

// ---- printer device layer
// The printer selection mirrored into the settings, the device context, the
// printer font, measuring on the printer and the picture behind each page.



namespace printing {

// Positions in the DEVMODE the settings keep (the ANSI layout).
namespace devmode {
inline constexpr size_t DeviceName = 0, Size = 36, DriverExtra = 38, Fields = 40;
inline constexpr size_t Orientation = 44, PaperSize = 46, PaperLength = 48, PaperWidth = 50;
inline constexpr size_t Scale = 52, Copies = 54, DefaultSource = 56, PrintQuality = 58;
inline constexpr size_t Color = 60, Duplex = 62, TTOption = 66;
// The smallest DEVMODE that holds every public field the printer code reads.
inline constexpr size_t FixedPart = 68;
inline constexpr size_t Saved = 200;
inline constexpr uint32_t FieldOrientation = 0x1, FieldPaperSize = 0x2, FieldPaperLength = 0x4,
                          FieldPaperWidth = 0x8, FieldScale = 0x10, FieldCopies = 0x100,
                          FieldDefaultSource = 0x200, FieldPrintQuality = 0x400, FieldColor = 0x800,
                          FieldDuplex = 0x1000, FieldTTOption = 0x4000;
uint16_t Get16(std::span<const uint8_t> dm, size_t at);
void Set16(std::vector<uint8_t>& dm, size_t at, uint16_t value);
uint32_t Get32(std::span<const uint8_t> dm, size_t at);
void Set32(std::vector<uint8_t>& dm, size_t at, uint32_t value);
}  // namespace devmode

// The DEVMODE saved in the settings with its driver bytes; empty when none
// is saved or its size words are out of range (a patched record).
std::vector<uint8_t> SavedDevMode();
// Stores a DEVMODE into the settings' mirror.
void SaveDevMode(std::span<const uint8_t> dm);
// The middle field (the device) of "driver,device,port", or what follows the driver in
// "driver,device"; empty without a comma.
std::string DeviceOfNames(std::string_view names);

// The printer the settings keep ("driver,device,port"), read as SettingsFieldName reads it.
std::string KeptPrinterNames();
// Keeps the chosen printer's names in the settings, spelt as NameForSettingsField spells them;
// without the port where the whole does not fit, and not at all where the device's name does
// not.
void KeepPrinterNames(std::string_view names);

[[nodiscard]] bool SelectPrinter();
[[nodiscard]] bool PrinterSetupDialog();
[[nodiscard]] bool CreatePrinterDC();
std::string GetPrinterName();
// Opens the raw road: the raw set-up's port, else the selected printer's port
// when it is a device, else that printer through the spooler; never a file
// named after the printer's port. False when none opens.
[[nodiscard]] bool OpenRawPrinter(RawPrintFile& file);
// Deletes the fonts of the printer's fall-back faces and empties the list.
void FreePrinterFontList();
void CreatePrintFont(bool bold, bool underline, bool italic, uint8_t charset, bool reloadRanges,
                     bool resetFallbacks);
// Width of a code-page text on the printer; -1 when measuring fails.
int32_t PrintTextWidth(std::string_view text, bool fixed, int32_t column);
// Width of columns column..column+count-1 in fixed pitch, so that rounding never adds up.
int32_t ColumnSpanWidth(double pitch, int32_t dpi, int32_t column, int32_t count);
// The source and destination of the page picture; false when a size is 0.
bool PagePictureRects(int32_t bitmapWidth, int32_t bitmapHeight, const DeviceCaps& caps,
                      PixelRect& dst, PixelRect& src);
// The page picture and the page metafile over the whole paper; a metafile
// that cannot be played is dropped for the rest of the job.
void DrawPagePicture(const DeviceCaps& caps);
// The job draws something on every page: an overlay picture, metafile or PCL form.
bool JobHasPageOverlay();

}  // namespace printing

// ---- printer output
// The door through which the rest of the system prints: the printer text
// file or output file, the Windows printer ("WPRN") and the idle flush.


namespace printing {

// A text file that output lines go to: the printer device of the settings or
// an output file of the command language.
struct OutputFile {
    std::FILE* Stream = nullptr;
    std::string Name;
    bool IsOpen() const { return Stream != nullptr; }
};

struct PrinterOutputState {
    OutputFile PrinterFile;  // used when the printer name is not "WPRN"
    // The printer name the file was opened for: a reopen of that name takes the file's own path,
    // which the download folder may have lengthened past the name's ten characters.
    std::string OpenedFor;
    // Files opened before in this run: a reopen appends, so a flush keeps what was printed.
    std::vector<std::string> OpenedPaths;
    // The idle flush: a deadline may compute to any tick, 0 among them, so
    // whether it is armed is its own flag.
    bool IdleArmed = false;
    int32_t IdleDeadline = 0;
};
extern PrinterOutputState PrinterOutput;
void ResetPrinterOutput();

// Encodings of printed text: 0 ANSI, 1 OEM, 3 UTF-8, 4 bytes unchanged.
inline constexpr uint8_t kTextAnsi = 0, kTextOem = 1, kTextUtf8 = 3, kTextUnchanged = 4;

bool IsDeviceName(std::string_view name);
// Opens the printer text file of that name for writing; false when it cannot be opened.
[[nodiscard]] bool OpenPrinterTextFile(std::string_view name);
void ClosePrinterTextFile();
// Ends the Windows job ("WPRN") or reopens the printer device; disarms the idle flush.
void OpenPrinterOutput();
// One piece of text to the printer text file or an output file (a file named
// "WPRN" prints); false when the user chose Abort or the print engine refused.
[[nodiscard]] bool WriteOutputLine(OutputFile& file, std::string_view text, uint8_t encoding,
                                   uint8_t nationalSet);
// One piece of at most 255 bytes to the print engine in the job's mode.
[[nodiscard]] bool PrintString(std::string_view text, uint8_t encoding, uint8_t nationalSet,
                               bool allowWizard);
// Re-arms the idle flush when FlushTimer is above 0.
void ArmPrinterIdleDeadline();
// The main loop's test: closes an idle job unless capture goes to the printer.
void PrinterIdleCheck();

}  // namespace printing
