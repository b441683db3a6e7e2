// The key editor's conversions: definitions to shown lines and back, key
// names to key codes, the key tokens and the dead-key compositions.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "emulation/text/composition.h"
#include "ui/key_editor/key_text.h"
#include "ui/key_editor/key_tokens.h"

namespace {

using namespace std::string_literals;
using ui::KeyDefToText;
using ui::KeyNameToCode;
using ui::TextToKeyDef;

std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

TEST(KeyEditorText, DefinitionsShowAsCommandLines) {
    struct Case {
        std::string Definition;
        bool Utf8;
        std::u16string Shown;
    };
    const Case cases[] = {
        {"dir|", true, u"send \"dir\"|\n"},
        {"\0@dir|"s, true, u"dir|\n"},
        {"{abc}def|", true, u"{abc}\nsend \"def\"|\n"},
        {"\xC3\xA9|", true, u"send \"\u00E9\"|\n"},
        // Without the UTF-8 flag the bytes are ANSI characters.
        {"\xE9|", false, u"send \"\u00E9\"|\n"},
        {"\0\x4B"s, true, u"send/n \"<Left>\"|\n"},
        {"\0\x01x"s, true, u"send/n \"<0101>x\"|\n"},
        {"a\tb\x1B|", true, u"send \"a<Tab>b<Esc>\"|\n"},
        // A pause keeps the text before it.
        {"ab#cd|", true, u"send/n \"ab\"|\n#\nsend \"cd\"|\n"},
        {"x~|y|", true, u"send \"x~|y\"|\n"},
        // A broken sequence is one character; the bar after it still ends the line.
        {"a\xC3|b|", true, u"send \"a\uFFFD\"|\nsend \"b\"|\n"},
        // A literal "<" shows in the form that reads back as "<".
        {"sort <in|", true, u"send \"sort <<>in\"|\n"},
        {"x<1>y|", true, u"send \"x<<>1>y\"|\n"},
        // A command inside a command line: its end is shown as a mark.
        {"\0@a\0@b|c|"s, true, u"a\u00ABb\u00BBc|\n"},
        // A command left open at the end still shows.
        {"\0@dir"s, true, u"dir\n"},
        {"", true, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(KeyDefToText(c.Definition, c.Utf8)), Narrow(c.Shown))
            << "definition " << testing::PrintToString(c.Definition);
}

TEST(KeyEditorText, ShownTextBecomesDefinition) {
    struct Case {
        std::u16string Shown;
        std::string Definition;
    };
    const Case cases[] = {
        // The editor's own literal lines are keys; other lines are commands.
        {u"send \"dir\"|\n", "dir|"},
        {u"send/n \"a<Left>\"|\nsend \"x<<>y\"|", "a\0\x4Bx<y|"s},
        {u"sendx \"dir\"|\n", "\0@sendx \"dir\"|"s},
        {u"send \"dir\"", "\0@send \"dir\"|"s},
        {u"\u00E9", "\xC3\xA9|"},
        {u"a\r\nb\r\r\nc\r", "\0@a\0@b\0@c|"s},
        {u"\u00ABx\u00BB", "\0@x|"s},
        {u"<^a><^Z><Tab><eSc>", "\0@\x01\x1A\t\x1B|"s},
        {u"<Left><f1><sf10><^Pdn><aRt><BTab>", "\0@\0\x4B\0\x3B\0\x5D\0\x76\0\x9D\0\x0F|"s},
        {u"<<><>>", "\0@<>|"s},
        {u"<65><7F><0101><600><65000>", "\0@A\x7F\0\x01\xC9\x98\0\xE8|"s},
        // A wide character by number is that character.
        {u"<12354>", "\0@\xE3\x81\x82|"s},
        {u"{abc}\nsend \"def\"|\n#\n", "{abc}def|#|"s},
        // Names that are no key stay text, and nothing is read past the end.
        {u"<^>", "\0@<^>|"s},
        {u"<^AB>", "\0@<^AB>|"s},
        {u"x<^", "\0@x<^|"s},
        {u"x<", "\0@x<|"s},
        {u"<foo>", "\0@<foo>|"s},
        {u"~\u00E9", "\0@~\xC3\xA9|"s},
        {u"\U0001F600", "\0@\xF0\x9F\x98\x80|"s},
        {u"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testing::PrintToString(TextToKeyDef(c.Shown)),
                  testing::PrintToString(c.Definition))
            << Narrow(c.Shown);
}

// A literal line the user changed gives the keys it spells with the change,
// whatever SEND would have made of them: a letter typed before the closing
// quotation mark of the last line.
TEST(KeyEditorText, AChangedLiteralLineKeepsItsKeys) {
    struct Case {
        std::string Definition;
        std::string Edited;
    };
    const Case cases[] = {
        {"ab\bc|", "ab\bcz|"},
        {"a\0\x4B"
         "b|"s,
         "a\0\x4B"
         "bz|"s},
        {"a\0;b|"s, "a\0;bz|"s},
        {"say \"a<b\"|", "say \"a<b\"z|"},
        {std::string(300, 'x') + "|", std::string(300, 'x') + "z|"},
        {"p\tq\x1B|", "p\tq\x1Bz|"},
        // A line break inside the keys does not end the line.
        {"ab\rcd|", "ab\rcdz|"},
        // An unchanged line keeps the line breaks its keys hold, whatever the text area made of
        // them.
        {"ab\ncd|ef|", "ab\ncd|efz|"},
        {"ab\rcd|ef|", "ab\rcd|efz|"},
        {"x~<y|", "x~<yz|"},
        // Keys without a Return stay without one.
        {"abc", "abcz"},
        {"{abc}def|", "{abc}defz|"},
        {"\0@dir|ab|"s, "\0@dir|abz|"s},
    };
    for (const Case& c : cases) {
        const ui::ShownDefinition shown = ui::ShowKeyDef(c.Definition, true);
        std::u16string edited = shown.Text;
        const size_t close = edited.rfind(u"\"|");
        ASSERT_NE(close, std::u16string::npos) << Narrow(shown.Text);
        edited.insert(close, u"z");
        // The text area gives its lines back ending in CR.
        for (char16_t& ch : edited)
            if (ch == u'\n') ch = u'\r';
        EXPECT_EQ(testing::PrintToString(TextToKeyDef(edited, shown)),
                  testing::PrintToString(c.Edited))
            << Narrow(edited);
    }
}

// Command definitions come back byte for byte, whatever keys and characters
// their lines hold; and what is shown shows again the same after a store.
TEST(KeyEditorText, GeneratedDefinitionsRoundTrip) {
    std::mt19937 rng(20261212);
    // A lone quotation mark or tilde in a command changes how the shown
    // lines are split (a quoted bar, a protected character), so those two
    // come in the stable texts below instead.
    const std::u16string chars =
        u"abcXYZ019 .,;:=+-_()[]!?$%&*/\\@'<>\u00E9\u00DF\u03A9\u4E2D\u20AC";
    for (int n = 0; n < 3000; ++n) {
        std::string def;
        const int commands = 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < commands; ++c) {
            def += "\0@"s;
            const int len = static_cast<int>(rng() % 8);
            for (int i = 0; i < len; ++i) {
                switch (rng() % 4) {
                    case 0: {
                        const uint8_t b = static_cast<uint8_t>(rng() % 256);
                        if (b == 0x40) continue;  // F6 is the command mark itself
                        def += '\0';
                        def += static_cast<char>(b);
                        break;
                    }
                    case 1: {
                        const uint8_t b = static_cast<uint8_t>(1 + rng() % 31);
                        if (b == 10 || b == 13) continue;
                        def += static_cast<char>(b);
                        break;
                    }
                    case 2:
                        def += '\x7F';
                        break;
                    default: {
                        const std::u16string one(1, chars[rng() % chars.size()]);
                        for (char16_t ch : one) {
                            if (ch < 0x80)
                                def += static_cast<char>(ch);
                            else
                                def += TextToKeyDef(one).substr(0, TextToKeyDef(one).size() - 1);
                        }
                        break;
                    }
                }
            }
            def += '|';
        }
        const std::u16string shown = KeyDefToText(def, true);
        ASSERT_EQ(testing::PrintToString(TextToKeyDef(shown)), testing::PrintToString(def))
            << Narrow(shown);
    }
    for (const char* plain : {"dir|", "abc", "{x}y|z", "a#b|", "\xC3\xA9\xE4\xB8\xAD|",
                              "sort <in|", "x<1>y|", "a<<>b|", "say \"a<b\"|", "x~<y|"}) {
        const std::u16string shown = KeyDefToText(plain, true);
        EXPECT_EQ(Narrow(KeyDefToText(TextToKeyDef(shown), true)), Narrow(shown)) << plain;
    }
}

TEST(KeyEditorText, KeyNamesGiveKeyCodes) {
    struct Case {
        std::u16string Name;
        int Code;  // -1: no key
    };
    const Case cases[] = {
        {u"<", 60},       {u"a", 97},       {u"<<>", 60},     {u"<>>", 62},  {u"<tab>", 9},
        {u"<Esc>", 27},   {u"<f1>", 315},   {u"<Left>", 331}, {u"<^A>", 1},  {u"<alt0>", 385},
        {u"<aA>", 286},   {u"<0101>", 257}, {u"<7F>", 127},   {u"<65>", 65}, {u"<00>", 256},
        {u"<foo>", -1},   {u"", -1},        {u"<>", -1},      {u"<^>", -1},  {u"\u4E2D", -1},
        {u"<70000>", -1},
    };
    for (const Case& c : cases) {
        const auto code = KeyNameToCode(c.Name);
        EXPECT_EQ(code ? int(*code) : -1, c.Code) << Narrow(c.Name);
    }
    // Every entry of the list of all keys names the key it shows.
    const std::vector<std::u16string> all = ui::AllKeysList();
    ASSERT_GT(all.size(), 200u);
    for (size_t i = 1; i < all.size(); ++i) {
        const auto code = KeyNameToCode(all[i]);
        ASSERT_TRUE(code.has_value()) << Narrow(all[i]);
        EXPECT_EQ(Narrow(ui::KeyListText(*code)), Narrow(all[i]));
    }
}

TEST(KeyEditorTokens, KeysAndButtonsInsertTokens) {
    using ui::KeyModifiers;
    namespace vk = ui::vk;
    const KeyModifiers none{}, ctrl{false, true, false}, shift{true, false, false},
        ctrlShift{true, true, false}, alt{false, false, true};
    const uint16_t f3 = vk::F1 + 2;
    EXPECT_EQ(ui::KeyToken(f3, ctrl), u"<^f3>");
    EXPECT_EQ(ui::KeyToken(f3, ctrlShift), u"<af3>");
    EXPECT_EQ(ui::KeyToken(f3, shift), u"<sf3>");
    EXPECT_EQ(ui::KeyToken(f3, alt), u"<af3>");
    EXPECT_EQ(ui::KeyToken(vk::F1 + 9, none), u"<f10>");
    EXPECT_EQ(ui::KeyToken(vk::Multiply, ctrl), u"<^nm*>");
    EXPECT_EQ(ui::KeyToken(vk::Multiply, ctrlShift), u"<anm*>");
    EXPECT_EQ(ui::KeyToken(vk::Escape, none), u"<esc>");
    EXPECT_EQ(ui::KeyToken('A', ctrl), u"");
    EXPECT_EQ(ui::KeyBoxName('7', alt, u'7'), u"<alt7>");
    EXPECT_EQ(ui::KeyBoxName('Q', alt, u'Q'), u"<aQ>");
    EXPECT_EQ(ui::KeyBoxName(vk::Shift, shift, 0), u"");
    EXPECT_EQ(ui::ControlCharToken(1, false), u"<^A>");
    EXPECT_EQ(ui::ControlCharToken(1, true), u"<aA>");
    EXPECT_EQ(ui::ControlCharToken(9, false), u"");
    EXPECT_EQ(ui::ControlCharToken(27, false), u"");
    EXPECT_TRUE(ui::IsFormattingShortcut('L', ctrl));
    EXPECT_FALSE(ui::IsFormattingShortcut(vk::OemComma, ctrl));
    EXPECT_TRUE(ui::IsFormattingShortcut(vk::OemComma, ctrlShift));

    EXPECT_EQ(ui::ButtonToken(ui::TokenButton::Right, ctrlShift), u"<aRt>");
    EXPECT_EQ(ui::ButtonToken(ui::TokenButton::Tab, shift), u"<BTab>");
    EXPECT_EQ(ui::ButtonToken(ui::TokenButton::Backspace, alt), u"<aBs>");
    // Every button's token, in every form, stores a key rather than text.
    for (int b = 0; b <= int(ui::TokenButton::NumLock); ++b) {
        if (b == int(ui::TokenButton::Scroll)) continue;
        for (KeyModifiers m : {none, ctrl, shift, ctrlShift, alt}) {
            const std::u16string token = ui::ButtonToken(ui::TokenButton(b), m);
            const std::string def = TextToKeyDef(u"\u00AB" + token);
            EXPECT_TRUE(def == "\0@\t|"s || def == "\0@\x1B|"s ||
                        (def.size() == 5 && def[2] == '\0'))
                << Narrow(token) << " gives " << testing::PrintToString(def);
        }
    }
}

char16_t Compose(std::u16string_view sequence) {
    return emulation::ComposeChars(sequence, false);
}

TEST(KeyEditorTokens, DeadKeysCompose) {
    namespace vk = ui::vk;
    struct Case {
        uint16_t Key;
        bool Shift;
        char16_t Typed;
        char16_t Result;  // 0: the typed character goes through
    };
    const Case cases[] = {
        {vk::Oem7, false, u'e', u'\u00E9'},
        {vk::Oem2, true, u'?', u'\u00BF'},
        {vk::OemComma, false, u'c', u'\u00E7'},
        {vk::Oem3, false, u'n', u'\u01F9'},
        {vk::Oem7, true, u'Y', u'\u0178'},
        {vk::Oem1, false, u'Y', u'\u0178'},
        {'7', false, u'O', u'\u0152'},
        {'7', false, u'q', 0},
        {vk::Oem7, false, u'q', 0},
    };
    for (const Case& c : cases) {
        const char dead = ui::DeadKeyFor(c.Key, c.Shift);
        ASSERT_NE(dead, 0);
        EXPECT_EQ(ui::ComposeDeadKey(dead, c.Typed, Compose), c.Result) << dead << char(c.Typed);
    }
    // The Windows-1252 results are their characters, not C1 controls.
    struct Pair {
        char Dead;
        char16_t Typed;
        char16_t Result;
    };
    const Pair pairs[] = {{'e', u'=', u'\u20AC'}, {'O', u'E', u'\u0152'}, {'T', u'M', u'\u2122'},
                          {'o', u'e', u'\u0153'}, {'t', u'h', u'\u00FE'}, {'T', u'H', u'\u00DE'}};
    for (const Pair& p : pairs) EXPECT_EQ(ui::ComposeDeadKey(p.Dead, p.Typed, Compose), p.Result);
    EXPECT_EQ(ui::DeadKeyFor('A', false), 0);
}

}  // namespace
