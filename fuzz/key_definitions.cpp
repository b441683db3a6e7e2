// The key editor's conversions on any input. The first byte chooses the
// mode: a definition (with or without the UTF-8 flag) shown and stored
// back; a UTF-16 text stored and its key name read; or command definitions
// built from the bytes, which must come back byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/key_editor/key_text.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Text stores as a definition when there is any; it need not end in a Return,
// since a literal line shown without one ("send/n") stands for keys alone.
void CheckStored(const std::string& def, bool fromEmpty) {
    Check(def.empty() == fromEmpty);
}

// Commands of keys, controls and characters that the shown text keeps apart
// from its own marks.
std::string CommandsFrom(const uint8_t* data, size_t size) {
    static const char16_t kChars[] = u"aZ9 .,;:=+-_()[]!?$%&*/\\@'\u00E9\u00DF\u03A9\u4E2D\u20AC";
    std::string def = std::string("\0@", 2);
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t kind = data[i] & 7;
        const uint8_t b = data[i + 1];
        if (kind == 0) {
            def += '|';
            def += std::string("\0@", 2);
        } else if (kind == 1 && b != 0x40) {
            def += '\0';
            def += static_cast<char>(b);
        } else if (kind == 2 && b >= 1 && b < 32 && b != 10 && b != 13) {
            def += static_cast<char>(b);
        } else if (kind == 3) {
            const char16_t ch = kChars[b % (sizeof kChars / sizeof kChars[0] - 1)];
            const std::string bytes = ui::TextToKeyDef(std::u16string(1, ch));
            def += bytes.substr(0, bytes.size() - 1);
        }
    }
    def += '|';
    return def;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0] % 4;
    ++data;
    --size;
    if (mode <= 1) {
        const std::string_view def(reinterpret_cast<const char*>(data), size);
        const std::u16string shown = ui::KeyDefToText(def, mode == 1);
        const std::string stored = ui::TextToKeyDef(shown);
        CheckStored(stored, shown.empty());
        (void)ui::KeyDefToText(stored, true);
    } else if (mode == 2) {
        std::u16string text;
        for (size_t i = 0; i + 1 < size; i += 2)
            text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
        CheckStored(ui::TextToKeyDef(text), text.empty());
        if (auto code = ui::KeyNameToCode(text)) (void)ui::KeyListText(*code);
    } else {
        const std::string def = CommandsFrom(data, size);
        Check(ui::TextToKeyDef(ui::KeyDefToText(def, true)) == def);
    }
    return 0;
}
