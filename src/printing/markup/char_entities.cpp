/*
 * Turns the name of a character entity of the print markup into a Unicode code point, for the
 * header's single entry point. A leading "&" is dropped, then the text is read as a numeric
 * reference after "#", as the special "euro"/"Euro", as one of the 96 Latin-1 names, or as one of
 * the symbol names, in that order. Numbers go through DigitValue and NumericCode, and names are
 * searched linearly in the two tables. Every failure sets the code to 0, returns false and is
 * passed to EntityLog, which can be swapped or set to null by the host.
 */
#include "printing/markup/char_entities.h"

#include <array>
#include <cstdint>
#include <string>

#include "printing/engine/print_messages.h"

namespace printing {

namespace {

// The Latin-1 names stand for 160 onwards, in order.
constexpr std::array<std::string_view, 96> kLatin1Names{
    "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect",
    "uml", "copy", "ordf", "laquo", "not", "shy", "reg", "macr",
    "deg", "plusmn", "sup2", "sup3", "acute", "micro", "para", "middot",
    "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil",
    "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml",
    "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig",
    "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil",
    "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml",
    "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide",
    "oslash", "ugrave", "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml",
};

// One row of the symbol table: an entity name, compared case-sensitively, and its code point,
// which fits in 16 bits for every row.
struct NamedCode {
    std::string_view Name;
    uint16_t Code;
};

// The symbol and special names.
constexpr NamedCode kSymbolNames[] = {
    {"Alpha", 913}, {"Beta", 914}, {"Chi", 935}, {"Dagger", 8225}, {"Delta", 916},
    {"Epsilon", 917}, {"Eta", 919}, {"Gamma", 915}, {"Iota", 921}, {"Kappa", 922},
    {"Lambda", 923}, {"Mu", 924}, {"Nu", 925}, {"OElig", 338}, {"Omega", 937},
    {"Omicron", 927}, {"Phi", 934}, {"Pi", 928}, {"Prime", 8243}, {"Psi", 936},
    {"Rho", 929}, {"Scaron", 352}, {"Sigma", 931}, {"Tau", 932}, {"Theta", 920},
    {"Upsilon", 933}, {"Xi", 926}, {"Yuml", 376}, {"Zeta", 918}, {"alefsym", 8501},
    {"alpha", 945}, {"amp", 38}, {"and", 8743}, {"ang", 8736}, {"asymp", 8776},
    {"bdquo", 8222}, {"beta", 946}, {"bull", 8226}, {"cap", 8745}, {"chi", 967},
    {"circ", 710}, {"clubs", 9827}, {"cong", 8773}, {"crarr", 8629}, {"cup", 8746},
    {"dArr", 8659}, {"dagger", 8224}, {"darr", 8595}, {"delta", 948}, {"diams", 9830},
    {"empty", 8709}, {"emsp", 8195}, {"ensp", 8194}, {"epsilon", 949}, {"equiv", 8801},
    {"eta", 951}, {"euro", 8364}, {"exist", 8707}, {"fnof", 402}, {"forall", 8704},
    {"frasl", 8260}, {"gamma", 947}, {"ge", 8805}, {"gt", 62}, {"hArr", 8660},
    {"harr", 8596}, {"hearts", 9829}, {"hellip", 8230}, {"image", 8465}, {"infin", 8734},
    {"int", 8747}, {"iota", 953}, {"isin", 8712}, {"kappa", 954}, {"lArr", 8656},
    {"lambda", 955}, {"lang", 9001}, {"larr", 8592}, {"lceil", 8968}, {"ldquo", 8220},
    {"le", 8804}, {"lfloor", 8970}, {"lowast", 8727}, {"loz", 9674}, {"lrm", 8206},
    {"lsaquo", 8249}, {"lsquo", 8216}, {"lt", 60}, {"mdash", 8212}, {"minus", 8722},
    {"mu", 956}, {"nabla", 8711}, {"ndash", 8211}, {"ne", 8800}, {"ni", 8715},
    {"notin", 8713}, {"nsub", 8836}, {"nu", 957}, {"oelig", 339}, {"oline", 8254},
    {"omega", 969}, {"omicron", 959}, {"oplus", 8853}, {"or", 8744}, {"otimes", 8855},
    {"part", 8706}, {"permil", 8240}, {"perp", 8869}, {"phi", 966}, {"pi", 960},
    {"piv", 982}, {"prime", 8242}, {"prod", 8719}, {"prop", 8733}, {"psi", 968},
    {"quot", 34}, {"rArr", 8658}, {"radic", 8730}, {"rang", 9002}, {"rarr", 8594},
    {"rceil", 8969}, {"rdquo", 8221}, {"real", 8476}, {"rfloor", 8971}, {"rho", 961},
    {"rlm", 8207}, {"rsaquo", 8250}, {"rsquo", 8217}, {"sbquo", 8218}, {"scaron", 353},
    {"sdot", 8901}, {"sigma", 963}, {"sigmaf", 962}, {"sim", 8764}, {"spades", 9824},
    {"sub", 8834}, {"sube", 8838}, {"sum", 8721}, {"sup", 8835}, {"supe", 8839},
    {"tau", 964}, {"there4", 8756}, {"theta", 952}, {"thetasym", 977}, {"thinsp", 8201},
    {"tilde", 732}, {"trade", 8482}, {"uArr", 8657}, {"uarr", 8593}, {"upsih", 978},
    {"upsilon", 965}, {"weierp", 8472}, {"xi", 958}, {"zeta", 950}, {"zwj", 8205},
    {"zwnj", 8204},
};

// Returns the value of one digit, or -1 when the character is not a digit of the chosen base; hex
// letters are accepted in either case, and letters always fail in decimal.
int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits up to the first that is not one; a code past 16 bits is refused
// rather than cut to a different character.
uint32_t NumericCode(std::string_view digits, bool hex) {
    // Any character that is not a digit fails the whole reference, so "65x" gives 0 rather than
    // 65. Example: hex "41" is 4*16+1 = 65.
    uint32_t value = 0;
    for (char c : digits) {
        const int d = DigitValue(c, hex);
        if (d < 0) return 0;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        // Checked after every step: a value still at most 0x10FFFF times 16 plus 15 cannot
        // overflow 32 bits. Anything above 0x10FFFF returns 0, the same as failure.
        if (value > 0x10FFFF) return 0;
    }
    return value;
}

}  // namespace

namespace {
void LogUnknownEntity(std::string_view name) {
    DebugLine("Unknown character entity: &" + std::string(name));
}
}  // namespace

// Defaults to writing a line to the debug trace; the null check at the call lets a host turn
// logging off.
EntityLogger EntityLog = LogUnknownEntity;

bool DecodeCharEntity(std::string_view name, char32_t& code) {
    // Cleared first, so every false return leaves the code at 0.
    code = 0;
    if (!name.empty() && name[0] == '&') name.remove_prefix(1);
    if (name.empty()) return false;
    uint32_t value = 0;
    // "#" may be followed by x, X, h or H for hex, or d or D for decimal, or directly by digits.
    // "#", "#x" and "#d" alone leave the value at 0 and fail.
    if (name[0] == '#') {
        std::string_view digits = name.substr(1);
        bool hex = false;
        if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X' || digits[0] == 'h' || digits[0] == 'H')) {
            hex = true;
            digits.remove_prefix(1);
        } else if (!digits.empty() && (digits[0] == 'd' || digits[0] == 'D')) {
            digits.remove_prefix(1);
        }
        if (!digits.empty()) value = NumericCode(digits, hex);
    } else if (name == "euro" || name == "Euro") {
        // Checked before the tables so that the capitalised "Euro" also decodes. The symbol table
        // holds only the lower-case "euro".
        value = 8364;
    } else {
        // A name's position gives its code: "nbsp" at 0 is 160 and "copy" at 9 is 169. No code
        // here is 0, so the value==0 guard stops the search at the first match.
        for (size_t i = 0; i < kLatin1Names.size() && value == 0; ++i)
            if (kLatin1Names[i] == name) value = 160 + static_cast<uint32_t>(i);
        // Reached only when no Latin-1 name matched. The guard keeps the first match, and the rest
        // of the table is still walked.
        for (const NamedCode& e : kSymbolNames)
            if (value == 0 && e.Name == name) value = e.Code;
    }
    // A surrogate code alone is half of a character: drawn, it would print as a blank where
    // the host's text stood. It is left undecoded like a code past U+10FFFF.
    if (value >= 0xD800 && value <= 0xDFFF) value = 0;
    // A numeric 0, such as "#0", fails like an unknown name.
    if (value == 0) {
        // The logged name has the "&" removed but keeps any "#", so numeric failures show their
        // digits.
        if (EntityLog) EntityLog(name);
        return false;
    }
    code = value;
    return true;
}

}  // namespace printing
