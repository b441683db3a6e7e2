/*
 * Builds linear barcodes in three stages. NormalisedCode and Validate check the caller's code,
 * EncodedText adds guard and check characters, and BarData turns that text into bar and space
 * widths in modules through the pattern tables and the Bars builder. PaintToCanvas then sizes a
 * module in dots from BarWidth and the resolution. It walks the element list to fill rectangles
 * through Turner, which applies the rotation, and places the caption from DisplayText. BarData and
 * painting index the tables by character and expect a code that Validate accepts.
 */
#include "printing/barcodes/linear_barcode.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "printing/barcodes/barcode_errors.h"

namespace printing {

namespace {

// UPC and EAN digit patterns in modules, 1 a bar: odd parity (L), even (G), right (R).
constexpr const char* kUpcL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
constexpr const char* kUpcG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                   "0111001", "0000101", "0010001", "0001001", "0010111"};
constexpr const char* kUpcR[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                   "1001110", "1010000", "1000100", "1001000", "1110100"};
// EAN-13 parity of digits 2 to 7 by the first digit, L or G.
constexpr const char* kEan13Parity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                          "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
// UPC-E parity (number system 0) by the check digit, E even, O odd.
constexpr const char* kUpcEParity[10] = {"EEEOOO", "EEOEOO", "EEOOEO", "EEOOOE", "EOEEOO",
                                         "EOOEEO", "EOOOEE", "EOEOEO", "EOEOOE", "EOOEOE"};
constexpr const char* kAddOn5Parity[10] = {"GGLLL", "GLGLL", "GLLGL", "GLLLG", "LGGLL",
                                           "LLGGL", "LLLGG", "LGLGL", "LGLLG", "LLGLG"};
// Interleaved 2 of 5, N narrow and W wide.
constexpr const char* kI2of5[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                    "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};
// Codabar: bar, space, bar, space, bar, space, bar; 1 wide.
constexpr std::string_view kCodabarChars = "0123456789-$:/.+abcd";
constexpr const char* kCodabar[20] = {"0000011", "0000110", "0001001", "1100000", "0010010",
                                      "1000010", "0100001", "0100100", "0110000", "1001000",
                                      "0001100", "0011000", "1000101", "1010001", "1010100",
                                      "0010101", "0011010", "0101001", "0001011", "0001110"};
// Code 11: bar, space, bar, space, bar; 1 wide. Index 10 is "-", 11 start and stop.
constexpr const char* kCode11[12] = {"00001", "10001", "01001", "11000", "00101", "10100",
                                     "01100", "00011", "10010", "10000", "00100", "00110"};
// Code 39: five bars and four spaces alternating, 1 wide.
constexpr std::string_view kCode39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
constexpr uint16_t kCode39[44] = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064, 0x109,
    0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C, 0x103, 0x043,
    0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016, 0x181, 0x0C1, 0x1C0,
    0x091, 0x190, 0x0D0, 0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A, 0x094};
// Code 93: nine modules, 1 a bar; values 43 to 46 are the shift characters, 47 start and stop.
constexpr std::string_view kCode93Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr uint16_t kCode93[48] = {
    0x114, 0x148, 0x144, 0x142, 0x128, 0x124, 0x122, 0x150, 0x112, 0x10A, 0x1A8, 0x1A4,
    0x1A2, 0x194, 0x192, 0x18A, 0x168, 0x164, 0x162, 0x134, 0x11A, 0x158, 0x14C, 0x146,
    0x12C, 0x116, 0x1B4, 0x1B2, 0x1AC, 0x1A6, 0x196, 0x19A, 0x16C, 0x166, 0x136, 0x13A,
    0x12E, 0x1D4, 0x1D2, 0x1CA, 0x16E, 0x176, 0x1AE, 0x126, 0x1DA, 0x1D6, 0x132, 0x15E};
// Code 128: element widths, bar first; 103 to 105 start A, B and C, 106 stop.
constexpr const char* kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};
// Leading bytes of a Code 128 code that pick start A, B or C in place of Code128Subset; being
// consecutive, the start value is 103 plus the distance from kStartA.
constexpr uint8_t kStartA = 0x88, kStartB = 0x89, kStartC = 0x8A;

bool AllDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every validation failure goes through here; IsValid(false) turns the raised error into false.
[[noreturn]] void Fail(int32_t code) {
    RaiseStCodeError<EStBarCodeError>(code);
}

void RequireDigits(const std::string& s) {
    if (!AllDigits(s)) Fail(kStInvalidCharacter);
}

char DigitChar(int v) {
    return static_cast<char>('0' + v);
}

// Builds the element list.
class Bars {
  public:
    // extraKind is OR-ed into the kind of every element added, so the add-on can be marked without
    // each call passing it.
    explicit Bars(uint8_t extraKind = 0) : extra_(extraKind) {}
    // Modules as a pattern of 0 (space) and 1 (bar).
    void Modules(std::string_view pattern, uint8_t kind = 0) {
        for (char c : pattern) Add(1, c == '1' ? kBarBar | kind : kBarSpace);
    }
    // Alternating bars and spaces by width, bar first.
    void Widths(std::string_view widths, uint8_t kind = 0) {
        bool bar = true;
        for (char c : widths) {
            Add(c - '0', bar ? kBarBar | kind : kBarSpace);
            bar = !bar;
        }
    }
    // Alternating narrow and wide elements: bits from the most significant of count.
    void NarrowWide(uint32_t bits, int count, int wide, bool barFirst = true) {
        bool bar = barFirst;
        for (int i = count - 1; i >= 0; --i) {
            Add((bits >> i) & 1 ? wide : 1, bar ? kBarBar : kBarSpace);
            bar = !bar;
        }
    }
    void Space(int modules, uint8_t kind = 0) { Add(modules, kBarSpace | kind); }
    void SetExtra(uint8_t extra) { extra_ = extra; }
    std::vector<TStBarData> data;

  private:
    // Neighbouring elements of the same kind merge into one wider element, so Modules("0011")
    // yields a 2-module space and a 2-module bar. The extra bits are part of the kind, so an
    // add-on element never merges with a main-code one.
    void Add(int modules, uint8_t kind) {
        kind |= extra_;
        if (!data.empty() && data.back().Kind == kind) {
            data.back().Modules += modules;
            return;
        }
        data.push_back({modules, kind});
    }
    uint8_t extra_;
};

// Packs a pattern into bits, first character highest, with '1' or 'W' as 1; NarrowWide reads them
// back in the same order.
uint32_t BitsOf(const char* ones, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = v << 1 | (ones[i] == '1' || ones[i] == 'W');
    return v;
}

int Code93Value(char c) {
    const size_t at = kCode93Chars.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Code 93 check value over values with weights 1..maxWeight from the right.
int Code93Check(const std::vector<int>& values, int maxWeight) {
    // Weights run 1, 2 up to maxWeight from the last value, then restart at 1; the sum modulo 47
    // is itself a Code 93 value.
    int sum = 0, weight = 1;
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        sum += *it * weight;
        weight = weight == maxWeight ? 1 : weight + 1;
    }
    return sum % 47;
}

// Code 128 values of a code, its start value first.
std::vector<int> Code128Values(const std::string& code, TStCode128CodeSubset subset) {
    std::vector<int> values;
    size_t i = 0;
    int start = subset == csCodeB ? 104 : 103;
    if (!code.empty()) {
        const auto first = static_cast<uint8_t>(code[0]);
        if (first == kStartA || first == kStartB || first == kStartC) {
            // Start A, B and C bytes give 103, 104 and 105, and the byte itself is not encoded.
            start = 103 + (first - kStartA);
            i = 1;
        }
    }
    values.push_back(start);
    // Start C packs two digits per value, so "1234" gives 12 and 34. An odd count or a non-digit
    // fails.
    if (start == 105) {
        const std::string rest = code.substr(i);
        if ((rest.size() % 2) != 0 || !AllDigits(rest)) Fail(kStInvalidCharacter);
        for (size_t k = 0; k < rest.size(); k += 2)
            values.push_back((rest[k] - '0') * 10 + rest[k + 1] - '0');
        return values;
    }
    for (; i < code.size(); ++i) {
        const auto b = static_cast<uint8_t>(code[i]);
        // Subset A takes bytes 0 to 95: control bytes 0–31 become 64–95 and 32–95 become 0–63.
        // Subset B takes 32 to 127 as 0 to 95.
        if (start == 103) {
            if (b < 32)
                values.push_back(b + 64);
            else if (b <= 95)
                values.push_back(b - 32);
            else
                Fail(kStInvalidCharacter);
        } else {
            if (b < 32 || b > 127) Fail(kStInvalidCharacter);
            values.push_back(b - 32);
        }
    }
    return values;
}

// Left-pads with zeros up to length; a longer string comes back unchanged.
std::string Padded(std::string s, size_t length) {
    if (s.size() < length) s.insert(0, length - s.size(), '0');
    return s;
}

}  // namespace

TStRotation RotationFromDegrees(int64_t degrees) {
    // Truncates to whole quarter turns and wraps into 0..3. C++ division keeps the sign, so -90
    // gives -1 and then 3 (rot_270), and 45 gives rot_0.
    int64_t quarter = (degrees / 90) % 4;
    if (quarter < 0) quarter += 4;
    return static_cast<TStRotation>(quarter);
}

// Weights 3, 1 from the rightmost digit and expects digits only. Example: 12345678901 sums to 98,
// giving check digit 2.
int Modulo10CheckDigit(const std::string& digits) {
    int sum = 0;
    bool three = true;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += (*it - '0') * (three ? 3 : 1);
        three = !three;
    }
    return (10 - sum % 10) % 10;
}

// Expands six UPC-E digits (at least six are read) to an 11-digit UPC-A number with number system
// 0 and no check digit. The last digit decides where the zeros go: 123453 becomes 01230000045.
std::string UpcEToUpcA(const std::string& d) {
    const char last = d[5];
    std::string a = "0";
    if (last <= '2')
        a += d.substr(0, 2) + last + "0000" + d.substr(2, 3);
    else if (last == '3')
        a += d.substr(0, 3) + "00000" + d.substr(3, 2);
    else if (last == '4')
        a += d.substr(0, 4) + "00000" + d[4];
    else
        a += d.substr(0, 5) + "0000" + last;
    return a;
}

// Same cycling weights as Code 93, but '-' counts 10 and the sum is taken modulo 11, with 10 shown
// as '-'. Example: 123 gives 3·1 + 2·2 + 1·3 = 10, so '-'.
char Code11CheckChar(const std::string& code, int maxWeight) {
    int sum = 0, weight = 1;
    for (auto it = code.rbegin(); it != code.rend(); ++it) {
        sum += (*it == '-' ? 10 : *it - '0') * weight;
        weight = weight == maxWeight ? 1 : weight + 1;
    }
    const int v = sum % 11;
    return v == 10 ? '-' : DigitChar(v);
}

// Ratio used to size spaces; these five types always use 1, the others the configured ratio when
// it is positive.
double TStBarCode::EffectiveRatio() const {
    switch (BarCodeType) {
        case bcInterleaved2of5:
        case bcCode11:
        case bcCode39:
        case bcCode93:
        case bcCode128: return 1.0;
        default: return BarToSpaceRatio > 0 ? BarToSpaceRatio : 1.0;
    }
}

// Code 39 is checked and encoded in upper case and Codabar in lower case, so input in either case
// is accepted.
std::string TStBarCode::NormalisedCode() const {
    std::string c = Code;
    if (BarCodeType == bcCode39)
        for (char& ch : c) ch = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
    if (BarCodeType == bcCodabar)
        for (char& ch : c) ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    return c;
}

// Checks length, characters and any supplied check digit for the type, raising through Fail on the
// first problem found.
void TStBarCode::Validate() const {
    const std::string c = NormalisedCode();
    const size_t n = c.size();
    // Compares the last digit with the check digit of the digits before it; used only when the
    // full length, check digit included, was given.
    auto checkDigitMatches = [&] {
        const std::string data = c.substr(0, n - 1);
        if (Modulo10CheckDigit(data) != c[n - 1] - '0') Fail(kStInvalidCheckCharacter);
    };
    switch (BarCodeType) {
        case bcUPC_A:
            if (n != 11 && n != 12) Fail(kStInvalidUpcALength);
            RequireDigits(c);
            if (n == 12) checkDigitMatches();
            break;
        case bcUPC_E:
            if (n != 6) Fail(kStInvalidUpcELength);
            RequireDigits(c);
            break;
        case bcEAN_8:
            if (n != 7 && n != 8) Fail(kStInvalidEan8Length);
            RequireDigits(c);
            if (n == 8) checkDigitMatches();
            break;
        case bcEAN_13:
            if (n != 12 && n != 13) Fail(kStInvalidEan13Length);
            RequireDigits(c);
            if (n == 13) checkDigitMatches();
            break;
        case bcInterleaved2of5:
            if (n == 0) Fail(kStInvalidCharacter);
            RequireDigits(c);
            break;
        case bcCodabar: {
            // Data between a start and a stop character (a to d), neither of them inside:
            // a reader finds the code only between them.
            const auto guard = [](char ch) { return ch >= 'a' && ch <= 'd'; };
            // At least three characters, so one data character sits between the guards.
            if (n < 3 || !guard(c.front()) || !guard(c.back())) Fail(kStInvalidCharacter);
            for (size_t i = 0; i < n; ++i)
                if (kCodabarChars.find(c[i]) == std::string_view::npos ||
                    (i != 0 && i != n - 1 && guard(c[i])))
                    Fail(kStInvalidCharacter);
            break;
        }
        case bcCode11:
            if (n == 0) Fail(kStInvalidCharacter);
            for (char ch : c)
                if (!(ch == '-' || (ch >= '0' && ch <= '9'))) Fail(kStInvalidCharacter);
            // When the caller supplies both check characters, the first must be the weight-10
            // check of the data and the second the weight-9 check of the data plus the first.
            if (!AddCheckChar) {
                if (n < 3) Fail(kStInvalidCheckCharacter);
                const std::string data = c.substr(0, n - 2);
                const char check = Code11CheckChar(data, 10);
                if (check != c[n - 2] || Code11CheckChar(data + check, 9) != c[n - 1])
                    Fail(kStInvalidCheckCharacter);
            }
            break;
        case bcCode39:
            if (n == 0) Fail(kStInvalidCharacter);
            for (size_t i = 0; i < n; ++i) {
                const size_t at = kCode39Chars.find(c[i]);
                if (at == std::string_view::npos || (c[i] == '*' && i != 0 && i != n - 1))
                    Fail(kStInvalidCharacter);
            }
            // A lone star or two stars would leave no data once EncodedText wraps the code.
            if (c == "*" || c == "**") Fail(kStInvalidCharacter);
            break;
        case bcCode93:
            if (n == 0) Fail(kStInvalidCharacter);
            for (char ch : c)
                if (Code93Value(ch) < 0) Fail(kStInvalidCharacter);
            break;
        case bcCode128:
            // Code128Values raises on bad characters; a single value is only the start, meaning
            // nothing to encode.
            if (Code128Values(c, Code128Subset).size() < 2) Fail(kStInvalidCharacter);
            break;
    }
    // Relies on enum order: UPC-A, UPC-E, EAN-8 and EAN-13 are the first four.
    const bool upcOrEan = BarCodeType <= bcEAN_13;
    if (upcOrEan && !SupplementalCode.empty()) {
        if (SupplementalCode.size() != 2 && SupplementalCode.size() != 5)
            Fail(kStInvalidSupplementLength);
        RequireDigits(SupplementalCode);
    }
}

// With raiseErrors the error reaches the caller; otherwise any EStException becomes false.
bool TStBarCode::IsValid(bool raiseErrors) const {
    if (raiseErrors) {
        Validate();
        return true;
    }
    try {
        Validate();
        return true;
    } catch (const EStException&) {
        return false;
    }
}

std::string TStBarCode::EncodedText() const {
    std::string c = NormalisedCode();
    switch (BarCodeType) {
        case bcUPC_A:
        case bcEAN_8:
        case bcEAN_13: {
            // A code one digit short gets its check digit; a full-length one keeps the given
            // digit, which Validate has checked.
            const size_t full = BarCodeType == bcUPC_A ? 12 : BarCodeType == bcEAN_8 ? 8 : 13;
            if (c.size() == full - 1) c += DigitChar(Modulo10CheckDigit(c));
            return c;
        }
        case bcInterleaved2of5:
            // Interleaved 2 of 5 needs an even digit count. With a check digit, an even code first
            // gets a leading 0 so the check makes it even again: 12 becomes 012, then 0123, and
            // 123 becomes 1236.
            if (AddCheckChar) {
                if (c.size() % 2 == 0) c.insert(0, "0");
                c += DigitChar(Modulo10CheckDigit(c));
            } else if (c.size() % 2 != 0) {
                c.insert(0, "0");
            }
            return c;
        case bcCode11:
            if (AddCheckChar) {
                const char check = Code11CheckChar(c, 10);
                c += check;
                // The second check character is computed over the data plus the first.
                c += Code11CheckChar(c, 9);
            }
            return c;
        case bcCode39:
            // Adds the '*' start and stop only where missing; the size test gives a lone '*' a
            // closing one too.
            if (c.front() != '*') c.insert(0, "*");
            if (c.size() == 1 || c.back() != '*') c += '*';
            return c;
        default: return c;
    }
}

std::vector<TStBarData> TStBarCode::BarData() const {
    Bars b;
    const std::string c = EncodedText();
    // Wide elements take BarNarrowToWideRatio modules, never fewer than 1.
    const int wide = std::max(BarNarrowToWideRatio, 1);
    auto digit = [&](size_t i) { return c[i] - '0'; };
    switch (BarCodeType) {
        case bcUPC_A:
        case bcEAN_13: {
            // UPC-A is drawn as EAN-13 with a leading 0, whose parity row is all L.
            const std::string e = BarCodeType == bcUPC_A ? "0" + c : c;
            const char* parity = kEan13Parity[e[0] - '0'];
            // Guard patterns carry kBarGuard so TallGuardBars can lengthen them when painting.
            b.Modules("101", kBarGuard);
            for (int i = 1; i <= 6; ++i)
                b.Modules(parity[i - 1] == 'L' ? kUpcL[e[i] - '0'] : kUpcG[e[i] - '0']);
            b.Modules("01010", kBarGuard);
            for (int i = 7; i <= 12; ++i) b.Modules(kUpcR[e[i] - '0']);
            b.Modules("101", kBarGuard);
            break;
        }
        case bcEAN_8:
            b.Modules("101", kBarGuard);
            for (size_t i = 0; i < 4; ++i) b.Modules(kUpcL[digit(i)]);
            b.Modules("01010", kBarGuard);
            for (size_t i = 4; i < 8; ++i) b.Modules(kUpcR[digit(i)]);
            b.Modules("101", kBarGuard);
            break;
        case bcUPC_E: {
            const std::string a = UpcEToUpcA(c);
            // The six UPC-E digits carry no check digit; the check digit of the expanded UPC-A
            // picks their odd/even pattern.
            const char* parity = kUpcEParity[Modulo10CheckDigit(a)];
            b.Modules("101", kBarGuard);
            for (size_t i = 0; i < 6; ++i)
                b.Modules(parity[i] == 'O' ? kUpcL[digit(i)] : kUpcG[digit(i)]);
            // UPC-E has no centre guard, only this end guard.
            b.Modules("010101", kBarGuard);
            break;
        }
        case bcInterleaved2of5:
            // Start pattern: four narrow elements, bar first.
            b.NarrowWide(0b0000, 4, wide);
            // Digits go in pairs: the first digit's five widths make the bars and the second's the
            // spaces between them. EncodedText made the count even.
            for (size_t i = 0; i + 1 < c.size(); i += 2) {
                const char* bars = kI2of5[digit(i)];
                const char* spaces = kI2of5[digit(i + 1)];
                for (int k = 0; k < 5; ++k) {
                    b.NarrowWide(bars[k] == 'W', 1, wide, true);
                    b.NarrowWide(spaces[k] == 'W', 1, wide, false);
                }
            }
            // Stop pattern: wide bar, narrow space, narrow bar.
            b.NarrowWide(0b100, 3, wide);
            break;
        case bcCodabar:
            for (size_t i = 0; i < c.size(); ++i) {
                // One narrow space separates characters.
                if (i) b.Space(1);
                b.NarrowWide(BitsOf(kCodabar[kCodabarChars.find(c[i])], 7), 7, wide);
            }
            break;
        case bcCode11: {
            auto put = [&](int index) { b.NarrowWide(BitsOf(kCode11[index], 5), 5, wide); };
            // Index 11 is the start and stop character, and a narrow space precedes each following
            // character.
            put(11);
            for (char ch : c) {
                b.Space(1);
                put(ch == '-' ? 10 : ch - '0');
            }
            b.Space(1);
            put(11);
            break;
        }
        case bcCode39:
            for (size_t i = 0; i < c.size(); ++i) {
                if (i) b.Space(1);
                // Nine elements per character from the table's bits, highest first, bar first.
                b.NarrowWide(kCode39[kCode39Chars.find(c[i])], 9, wide);
            }
            break;
        case bcCode93: {
            auto put = [&](int v) {
                // Each value's nine bits become single modules, most significant first; Bars
                // merges neighbours of the same kind.
                for (int bit = 8; bit >= 0; --bit)
                    b.Modules((kCode93[v] >> bit) & 1 ? "1" : "0");
            };
            std::vector<int> values;
            for (char ch : c) values.push_back(Code93Value(ch));
            // The check values may be shift characters, which have no character of their own.
            if (AddCheckChar) {
                // The second check covers the data and the first check, with weights cycling at 20
                // and then at 15.
                values.push_back(Code93Check(values, 20));
                values.push_back(Code93Check(values, 15));
            }
            put(47);
            for (int v : values) put(v);
            put(47);
            // A single-module bar closes the symbol after the stop character.
            b.Modules("1");
            break;
        }
        case bcCode128: {
            std::vector<int> values = Code128Values(c, Code128Subset);
            if (AddCheckChar) {
                // The start value has weight 1 and each later value its position. For subset B
                // "AB", 104 + 33·1 + 34·2 = 205, so the check is 205 mod 103 = 102.
                int sum = values[0];
                for (size_t i = 1; i < values.size(); ++i) sum += values[i] * static_cast<int>(i);
                values.push_back(sum % 103);
            }
            for (int v : values) b.Widths(kCode128[v]);
            // Stop pattern, placed after the check value.
            b.Widths(kCode128[106]);
            break;
        }
    }
    // The add-on starts with a 9-module gap. Every element after it is marked kBarAddOn: the
    // add-on start pattern, then digits separated by 01.
    if (BarCodeType <= bcEAN_13 && !SupplementalCode.empty()) {
        const std::string& s = SupplementalCode;
        b.Space(9);
        b.SetExtra(kBarAddOn);
        b.Modules("1011");
        std::string parity;
        if (s.size() == 2) {
            static constexpr const char* kTwo[4] = {"LL", "LG", "GL", "GG"};
            // Parity comes from the two-digit value modulo 4: 34 gives 2, so GL.
            parity = kTwo[((s[0] - '0') * 10 + s[1] - '0') % 4];
        } else {
            // Digits in odd places weigh 3 and in even places 9. For 12345, 27 + 54 = 81, so row
            // 1.
            const int sum = 3 * (s[0] + s[2] + s[4] - 3 * '0') + 9 * (s[1] + s[3] - 2 * '0');
            parity = kAddOn5Parity[sum % 10];
        }
        for (size_t i = 0; i < s.size(); ++i) {
            if (i) b.Modules("01");
            b.Modules(parity[i] == 'L' ? kUpcL[s[i] - '0'] : kUpcG[s[i] - '0']);
        }
    }
    return b.data;
}

std::string TStBarCode::DisplayText() const {
    std::string c = EncodedText();
    switch (BarCodeType) {
        case bcUPC_A: return Padded(c, 12);
        case bcEAN_8: return Padded(c, 8);
        case bcEAN_13: return Padded(c, 13);
        case bcCodabar:
            // Codabar guards are dropped only when both ends are start/stop letters.
            if (!ShowGuardChars && c.size() >= 2 && c.front() >= 'a' && c.back() >= 'a')
                c = c.substr(1, c.size() - 2);
            return c;
        case bcCode39:
            // Drops the '*' pair that EncodedText ensured.
            if (!ShowGuardChars) c = c.substr(1, c.size() - 2);
            return c;
        case bcCode93:
        case bcCode128: {
            // A leading start-selection byte is not shown, and control bytes print as spaces.
            const size_t start = BarCodeType == bcCode128 && !c.empty() &&
                                         static_cast<uint8_t>(c[0]) >= kStartA &&
                                         static_cast<uint8_t>(c[0]) <= kStartC
                                     ? 1
                                     : 0;
            c = c.substr(start);
            for (char& ch : c)
                if (static_cast<uint8_t>(ch) < 32) ch = ' ';
            return c;
        }
        default: return c;
    }
}

// BarWidth in thousandths of an inch is rounded to dots, then raised to at least the rounded ratio
// and to 1% of the resolution (at least 1). Example: 12 at 300 dpi gives 3.6, so 4; the floors are
// 1 and 3.
int32_t TStBarCode::ModuleDots(int32_t resolution) const {
    int32_t module = static_cast<int32_t>(std::lround(BarWidth / 1000.0 * resolution));
    module = std::max(module, static_cast<int32_t>(std::lround(EffectiveRatio())));
    module = std::max(module, static_cast<int32_t>(std::lround(std::max(1.0, resolution * 0.01))));
    return module;
}

int32_t TStBarCode::SpaceDots(int32_t resolution) const {
    // Space unit is the module divided by the ratio, rounded, never below one dot.
    return std::max<int32_t>(1, static_cast<int32_t>(std::lround(ModuleDots(resolution) / EffectiveRatio())));
}

namespace {

// Rectangles and text laid out along the code, turned about the origin.
struct Turner {
    BarcodeCanvas& canvas;
    TStRotation rotation;
    int32_t left, top;
    // u runs along the code and v across it, and each case turns the rectangle about (left, top).
    // At rot_90 the code runs upward from the origin, at rot_180 to the left. Empty or inverted
    // rectangles draw nothing.
    void Fill(int32_t u1, int32_t v1, int32_t u2, int32_t v2) const {
        if (u2 <= u1 || v2 <= v1) return;
        DotRect r;
        switch (rotation) {
            case rot_0: r = {left + u1, top + v1, left + u2, top + v2}; break;
            case rot_90: r = {left + v1, top - u2, left + v2, top - u1}; break;
            case rot_180: r = {left - u2, top - v2, left - u1, top - v1}; break;
            case rot_270: r = {left - v2, top + u1, left - v1, top + u2}; break;
        }
        canvas.FillRect(r);
    }
    // Only the anchor point is turned; the canvas rotates the text by the angle passed.
    void Text(int32_t u, int32_t v, std::string_view text) const {
        if (text.empty()) return;
        int32_t x = left + u, y = top + v;
        switch (rotation) {
            case rot_0: break;
            case rot_90: x = left + v, y = top - u; break;
            case rot_180: x = left - u, y = top - v; break;
            case rot_270: x = left - v, y = top + u; break;
        }
        canvas.Text(x, y, text, rotation * 900);
    }
};

}  // namespace

int32_t TStBarCode::PaintToCanvas(BarcodeCanvas& canvas, int32_t resolutionX, int32_t resolutionY,
                                  int32_t left, int32_t top, int32_t height) const {
    // The module follows the resolution of the axis the code runs along: X at 0 and 180 degrees, Y
    // at 90 and 270.
    const bool across = Rotation == rot_0 || Rotation == rot_180;
    const int32_t resolution = across ? resolutionX : resolutionY;
    const int32_t module = ModuleDots(resolution);
    const int32_t space = SpaceDots(resolution);
    const int32_t textHeight = ShowCode ? std::max(canvas.TextHeight(), 0) : 0;
    // The caption takes 1.25 text heights below the bars, and bars are at least 1 dot. Example:
    // height 300 with text 40 leaves 250, and tall guards extend by min(25, 10) = 10.
    int32_t barHeight = std::max<int32_t>(1, ShowCode ? height - textHeight * 5 / 4 : height);
    int32_t extension = barHeight / 10;
    if (ShowCode) extension = std::min(extension, textHeight / 4);
    const Turner t{canvas, Rotation, left, top};

    // Bearer bars apply only to Interleaved 2 of 5; three modules above and below come out of the
    // bar height.
    const bool bearers = BearerBars && BarCodeType == bcInterleaved2of5;
    int32_t barTop = 0;
    if (bearers) {
        barHeight = std::max(1, barHeight - 6 * module);
        barTop = 3 * module;
    }
    const std::vector<TStBarData> data = BarData();
    int32_t x = 0;
    int32_t mainEnd = 0, addOnStart = -1;
    for (const TStBarData& e : data) {
        // Bars use the module width and spaces the space unit, so the ratio widens or narrows
        // spaces only.
        const int32_t w = e.Modules * (e.IsBar() ? module : space);
        if (e.IsBar()) {
            int32_t v1 = barTop, v2 = barTop + barHeight;
            if (e.Kind & kBarAddOn) {
                // Add-on bars start a quarter lower, leaving room for their digits above.
                v1 += barHeight / 4;
            } else if (TallGuardBars && (e.Kind & kBarGuard)) {
                v2 += extension;
            }
            t.Fill(x, v1, x + w, v2);
        }
        // The 9-module gap is added before the add-on mark, so addOnStart is the add-on's first
        // bar. mainEnd is the right edge of the last main bar, so trailing spaces don't shift the
        // caption's centring.
        if ((e.Kind & kBarAddOn) && addOnStart < 0) addOnStart = x;
        x += w;
        if (!(e.Kind & kBarAddOn) && e.IsBar()) mainEnd = x;
    }
    if (bearers) {
        // Bearers run one module past each end of the symbol.
        t.Fill(-module, 0, x + module, 3 * module);
        t.Fill(-module, barTop + barHeight, x + module, barTop + barHeight + 3 * module);
    }
    if (ShowCode) {
        std::string text = DisplayText();
        // The caption starts a quarter text height below the bars and any lower bearer.
        const int32_t textTop = barTop + barHeight + (bearers ? 3 * module : 0) + textHeight / 4;
        // A full UPC-A caption is split into three parts. The number system goes left of the bars,
        // the check digit right of them unless an add-on sits there, and the ten middle digits are
        // centred.
        if (BarCodeType == bcUPC_A && text.size() == 12) {
            const std::string system = text.substr(0, 1);
            t.Text(-canvas.TextWidth(system) - space, textTop, system);
            if (SupplementalCode.empty()) t.Text(mainEnd + space, textTop, text.substr(11));
            text = text.substr(1, 10);
        }
        // Centred under the bars, but a caption wider than them starts with them:
        // before the barcode's left edge it may run off the page.
        t.Text(std::max(0, (mainEnd - canvas.TextWidth(text)) / 2), textTop, text);
        // Add-on digits are centred over the add-on bars, in the space left by lowering them.
        if (addOnStart >= 0)
            t.Text(addOnStart + (x - addOnStart - canvas.TextWidth(SupplementalCode)) / 2,
                   barHeight / 4 - textHeight, SupplementalCode);
    }
    // Width along the code, trailing spaces included.
    return x;
}

}  // namespace printing
