#pragma once
// The print markup: tags in angle brackets that set the font, the page, the
// margins and the spacing, draw rules, pictures and barcodes and move the
// print position, fed to the scanner one piece of text at a time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace printing {

inline constexpr int32_t kNotGiven = -32000;
// Host values are held to sizes a page can have, so that no sum of them overflows.
inline constexpr double kMaxMarkupPixels = 1 << 24;
inline constexpr double kMaxMarkupPoints = 5000;
// A size below a point is the device's default size, which some drivers draw as no size at all:
// the sizes a host's markup gives are a point at least.
inline constexpr double kMinMarkupPoints = 1;

enum MarkupTag : int32_t {
    TagDoctype, TagHtml, TagBody, TagXmp, TagListing, TagPlaintext, TagPre, TagHead, TagPagesize,
    TagB, TagU, TagI, TagGoto, TagHr, TagFont, TagImg, TagBarcode, TagBase, TagBr, TagSup, TagSub,
    TagLegacy, TagPwml, TagP, TagDiv, TagBig, TagSmall, TagH1, TagH2, TagH3, TagH4, TagH5, TagH6,
    TagMeta, kMarkupTagCount
};
// The tag's number, or -1 for a name that is none of them (any case).
int32_t MarkupTagNumber(std::string_view name);

struct MarkupState {
    bool InTag = false;
    std::string TagText;
    bool InBody = false, InHead = false, InXmp = false, InListing = false, InPlaintext = false,
         InPre = false, InLegacy = false;
    bool LiteralBlock = false;
    uint8_t TagScan = 0;  // 0 nothing, 1 only the open LISTING or XMP's end, 2 every tag
    bool EntityScan = false;
    uint8_t LegacyTrigger = 0;
    int32_t Paper = -1, PaperWidth = -1, PaperLength = -1;  // paper code; tenths of a millimetre
    int32_t Orientation = -1;                               // 0 portrait, 1 landscape, 2 automatic
    int32_t RotateWidth = 100;
    double RotatePitch = 16.0;
    int32_t Duplex = -1, Bin = -1;
    std::string BinName;
    int32_t Width = -1, Length = -1;
    double SavedFontSize = -1.0;
    bool SavedCellHeight = false;
    double Pitch = -1.0, LineSpacing = -1.0;
    std::string Face;
    int32_t LeftMargin = kNotGiven, RightMargin = kNotGiven, TopMargin = kNotGiven,
            BottomMargin = kNotGiven;
    int32_t Gutter = 0, ColumnOffset = 0, ColumnGutterDots = 0;
    int32_t DotsPerInch = 120, ImageDotsPerInch = 120;
    std::string BaseHref, DefaultExtension;
    bool HasBaseHref = false;
    std::vector<uint8_t> OverlayPicture;  // packed bitmap for every page
    std::string OverlayMetafile;          // metafile for every page, measured at OverlayMetafileDpi
    int32_t OverlayMetafileDpi = 120;
    std::string PclOverlayName;
    uint32_t TextColor = 0, BackColor = 0xFFFFFF;
    int32_t Rotation = 0;
    uint8_t Direction = 0;  // 1 right to left, 2 left to right
    bool PitchChanged = false, LineSpacingChanged = false;
    std::string SourceName;
    int32_t ImgX = kNotGiven, ImgY = kNotGiven, ImgWidth = kNotGiven, ImgHeight = kNotGiven;
    std::string ImgWidthText, ImgHeightText;
    int32_t ImgAlign = 2, ImgBorder = 0, ImgHSpace = 0, ImgVSpace = 0;
    int32_t RuleSize = 1, RuleWidth = 0, RuleOutline = -1, RuleX = -1, RuleY = -1;
    uint32_t RuleColor = 0;
    uint8_t GotoAlign = 0;
    std::string GotoYText;
    std::string BarFace, BarLeadIn, BarLeadOut, BarData, BarTranslation, BarSupplement;
    double BarPointSize = -1.0;
    uint8_t BarStyle = 9;
    bool BarCode128B = false, BarBearerBars = false, BarTallGuardBars = false, BarCaption = true,
         BarShowGuardChars = false, BarAddCheckChar = true;
    float BarWidth = 0.012f;  // inches
    int32_t BarRotation = 0;
    // What each open SUP or SUB changed, innermost last: its closing tag gives back that.
    struct ScriptLevel {
        double Rise = 0;  // how far the line's place moved down (up when negative)
        double FontSize = 0, CharWidth = 0;
    };
    std::vector<ScriptLevel> ScriptLevels;
};
extern MarkupState Markups;

// What the markup needs of the rest of the program.
struct MarkupHooks {
    // The name of the last file received, for "OZM_LAST_RECD"; empty when none.
    std::string (*LastReceivedName)();
    // The job's text becomes UTF-8 (a META charset).
    void (*SetUtf8Text)();
};
extern MarkupHooks MarkupHookPort;
MarkupHooks NullMarkupHooks();

void ResetMarkupState();
// The folder relative picture names start from: the job's now, else the next job's.
void SetPrintBasePath(std::string_view path);
// Feeds text to the scanner; where scanning goes on. draw is false while the
// job's head is analysed (nothing is drawn or moved).
size_t MarkupScanChar(std::string_view text, bool draw);
void ExecuteMarkupTag(bool draw);
void RecomputePrintColumn();
void RecomputeLineHeight();
// Copies the scanner's switches to the page composer.
void PublishMarkupSwitches();
// Installs the scanner into the page composer's seam.
void InstallMarkupScanner();

// ---- attributes (markup_attributes.cpp)
enum class LengthUnit : uint8_t { None, Dots, PictureDots, Points, Inches };
// A sign, then decimal digits; no digits give 0; saturates at the 32-bit range.
int32_t ParseMarkupInt(std::string_view text);
double ParseMarkupLength(std::string_view text, LengthUnit unit, LengthUnit& lastUnit, double base);
uint32_t ParseColor(std::string_view text);  // 0x00BBGGRR
int32_t PaperCode(std::string_view text);
std::string Unquote(std::string_view text);
bool IsOn(std::string_view text);
void ParseMarkupAttribute(std::string_view text, int32_t tag);
void ApplyMetaContent(std::string_view text);

}  // namespace printing
