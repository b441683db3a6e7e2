// The key poller, the type-ahead ring, the hot keys, the keyboard processor's
// sources and the transmit routine, against recording fakes.

#include "keyboard_fixture.h"
#include "commands/host_files.h"

#include "console/messages.h"

namespace emulation {
namespace {

using commands::Settings;
using keyboard_test::KeyboardTest;
using keyboard_test::rec;

// Put stores a key above 255 as two entries, a zero and then its low byte, and Take joins the two
// again; 328 goes in as 0 and 72 (328 & 0xFF).
TEST(KeyRing, RefusesWhatDoesNotFitAndKeepsExtendedKeysAsTwoEntries) {
    KeyRingBuffer ring;
    EXPECT_TRUE(ring.Put(328));
    EXPECT_EQ(ring.Count(), 2u);
    EXPECT_EQ(ring.Bytes[0], 0);
    EXPECT_EQ(ring.Bytes[1], 328 & 0xFF);
    for (int i = 0; i < 124; ++i) ASSERT_TRUE(ring.Put('a' + i % 26));
    // After 2 + 124 = 126 entries only one place is left. The two-entry 315 is refused while the
    // one-entry 'z' fits. A full ring then refuses 'y' rather than writing over the oldest entry.
    EXPECT_EQ(ring.Count(), 126u);
    EXPECT_FALSE(ring.Put(315));  // needs two, one is left
    EXPECT_TRUE(ring.Put('z'));   // the 127th entry
    EXPECT_FALSE(ring.Put('y'));  // full: refused, nothing written over
    EXPECT_EQ(ring.Count(), 127u);
    uint16_t key = 0;
    ASSERT_TRUE(ring.Take(key));
    EXPECT_EQ(key, 328);
    for (int i = 0; i < 124; ++i) {
        ASSERT_TRUE(ring.Take(key));
        ASSERT_EQ(key, 'a' + i % 26);
    }
    ASSERT_TRUE(ring.Take(key));
    EXPECT_EQ(key, 'z');
    EXPECT_FALSE(ring.Take(key));
    // Across the wrap as well.
    for (int i = 0; i < 300; ++i) {
        // Each key from 256 to 455 takes two entries, so 600 entries pass through a ring that
        // never holds more than 127. A key must come back whole even when its two entries sit on
        // either side of the wrap.
        ASSERT_TRUE(ring.Put(static_cast<uint16_t>(256 + i % 200)));
        ASSERT_TRUE(ring.Take(key));
        ASSERT_EQ(key, 256 + i % 200);
    }
}

// The first poll queues 'a' as one entry and clears the auto-login state. The second poll adds 338
// as two entries, giving 3. The poller also leaves MainLoopIdle false.
TEST_F(KeyboardTest, PollQueuesOneKeyPerCallAndEndsAutoLogin) {
    ReceiveLoop.AutoLoginState = 1;
    rec.keys = {'a', 338};
    PollKeyboard(true);
    EXPECT_EQ(ReceiveLoop.AutoLoginState, 0);
    EXPECT_EQ(Keyboard.KeyRing.Count(), 1u);
    PollKeyboard(true);
    EXPECT_EQ(Keyboard.KeyRing.Count(), 3u);
    EXPECT_FALSE(MainRoutine.MainLoopIdle);
}

TEST_F(KeyboardTest, FlowControlKeys) {
    // The poller does not queue Ctrl-S (19) or Ctrl-Q (17) while the method is 0, and queues them
    // for the host under method 2. rec.connected follows the method, so the fake reports a
    // connection only in the second pair of cases.
    struct Case {
        uint8_t method;
        uint16_t key;
        bool queued;
    } cases[] = {{0, 19, false}, {0, 17, false}, {2, 19, true}, {2, 17, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << int(c.method) << " key " << c.key);
        Keyboard.KeyRing.Clear();
        rec.connected = c.method != 0;
        // Each case starts with the hold set. This shows Ctrl-S leaves the hold on and Ctrl-Q
        // clears it, whatever the method.
        Keyboard.OutputHold = true;
        rec.keys = {c.key};
        PollKeyboard(true);
        EXPECT_EQ(!Keyboard.KeyRing.Empty(), c.queued);
        EXPECT_EQ(Keyboard.OutputHold, c.key != 17);  // Ctrl-Q always releases the hold
    }
}

TEST_F(KeyboardTest, HotKeysActFromThePoller) {
    ASSERT_TRUE(SetTerminalType("WYSE60", false));  // a type whose keys leave F1..F10 free
    // Unlock.
    ReceiveLoop.KeyboardLocked = true;
    // F4 clears the lock, re-enables the keyboard and is consumed rather than queued.
    ReceiveLoop.KeyboardEnabled = false;
    rec.keys = {kKeyF4};
    PollKeyboard(true);
    EXPECT_FALSE(ReceiveLoop.KeyboardLocked);
    EXPECT_TRUE(ReceiveLoop.KeyboardEnabled);
    EXPECT_TRUE(Keyboard.KeyRing.Empty());
    // Abort from a nested wait, in its shifted form and as Alt-A.
    for (uint16_t key : {uint16_t{348}, kKeyAltA}) {
        // Each abort key also drops the type-ahead, the pending wait text, an active transmit and
        // a partly gathered escape sequence. The 'x' and the 0x1b are put there so their removal
        // can be seen. PollKeyboard(false) is the form used from a nested wait.
        Keyboard.KeyRing.Put('x');
        ReceiveLoop.WaitForText = "LOGIN";
        commands::HostFiles.TransmitActive = true;
        SeqBuffer.push_back(0x1b);
        rec.keys = {key};
        PollKeyboard(false);
        EXPECT_TRUE(Keyboard.AbortRequested);
        EXPECT_TRUE(Keyboard.KeyRing.Empty());
        EXPECT_EQ(ReceiveLoop.WaitForText.Length(), 0u);
        EXPECT_FALSE(commands::HostFiles.TransmitActive);
        EXPECT_TRUE(SeqBuffer.empty());
        // The flag is reset by hand so the check for the second key starts from false.
        Keyboard.AbortRequested = false;
    }
    // Nested waits offer nothing else: F6 is queued, not run.
    rec.keys = {kKeyF6};
    PollKeyboard(false);
    EXPECT_EQ(rec.editCalls, 0);
    // F6 is an extended key, so its one queued copy counts as two entries.
    EXPECT_EQ(Keyboard.KeyRing.Count(), 2u);
    // From the main loop F6 opens the local command line.
    Keyboard.KeyRing.Clear();
    rec.editLine = "BEEP ON";
    rec.keys = {kKeyF6};
    // From the main loop F6 calls the line editor, whose fake returns rec.editLine, and the line
    // goes to the command executor instead of the ring.
    PollKeyboard(true);
    EXPECT_EQ(rec.editCalls, 1);
    ASSERT_EQ(rec.executed.size(), 1u);
    EXPECT_EQ(rec.executed[0], "BEEP ON");
    // A key with a macro is never a hot key.
    rec.macros = {kKeyF9};
    rec.keys = {kKeyF9};
    PollKeyboard(true);
    EXPECT_FALSE(Keyboard.AbortRequested);
    // The ring was cleared before, and F6 queued nothing, so the 2 is the macro key F9 in its two
    // entries.
    EXPECT_EQ(Keyboard.KeyRing.Count(), 2u);
}

TEST_F(KeyboardTest, TerminalKeysAreNotHotKeys) {
    ASSERT_TRUE(SetTerminalType("VT220", false));  // F9 is a VT220 key
    rec.keys = {kKeyF9};
    // The VT220 type defines F9, so the poller queues it instead of treating it as a hot key.
    // ProcessKeyboard then sends the type's escape sequence for it.
    PollKeyboard(true);
    EXPECT_FALSE(Keyboard.AbortRequested);
    ProcessKeyboard();
    EXPECT_EQ(rec.sent, "\x1b[20~");
}

TEST_F(KeyboardTest, KioskModeKeepsHotKeysForMacrosOnly) {
    ASSERT_TRUE(SetTerminalType("WYSE60", false));
    // With kiosk level 1 and KioskFunctions on, the poller no longer runs F6, but HandleHotKey
    // called with its last argument true still does. Once KioskFunctions is 0, that call refuses
    // too.
    Keyboard.KioskLevel = 1;
    Settings.KioskFunctions = 1;
    rec.keys = {kKeyF6};
    PollKeyboard(true);
    EXPECT_EQ(rec.editCalls, 0);
    EXPECT_TRUE(HandleHotKey(kKeyF6, false, true));
    EXPECT_EQ(rec.editCalls, 1);
    Settings.KioskFunctions = 0;
    EXPECT_FALSE(HandleHotKey(kKeyF6, false, true));
}

TEST_F(KeyboardTest, F1PlaysTheNextKeysMacroOrOpensThePrompt) {
    ASSERT_TRUE(SetTerminalType("WYSE60", false));
    // F1 from the poller asks for the next key's macro. The second poll queues 'x', and
    // ProcessKeyboard starts macro 'x' instead of sending either key.
    rec.macros = {'x'};
    rec.keys = {kKeyF1, 'x'};
    PollKeyboard(true);  // the hot-key handler queues F1 again
    PollKeyboard(true);
    ProcessKeyboard();
    ASSERT_EQ(rec.startedMacros.size(), 1u);
    EXPECT_EQ(rec.startedMacros[0], 'x');
    EXPECT_EQ(rec.sent, "");
    // Typed straight to the processor, F1 opens the prompt, whose fake answers with rec.charKey,
    // so the macro starts a second time.
    rec.charKey = 'x';
    Type({kKeyF1});
    ASSERT_EQ(rec.startedMacros.size(), 2u);
}

TEST_F(KeyboardTest, TypedLineEndsAsTheSettingsSay) {
    // Neither setting gives a bare CR and AutoLF gives CR LF. NCR mode sends its two-byte ending
    // after the CR in place of the LF. In each case the CR locks the keyboard and zeroes
    // TimeoutDeadline, which is set to 99 so the clearing shows.
    struct Case {
        bool autoLf, ncr;
        const char* expected;
    } cases[] = {{false, false, "ok\r"}, {true, false, "ok\r\n"}, {true, true, "ok\r\x07\x02"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        rec.sent.clear();
        ReceiveLoop.KeyboardLocked = false;
        Settings.AutoLF = c.autoLf;
        ReceiveLoop.NcrMode = c.ncr;
        ReceiveLoop.TimeoutDeadline = 99;
        Type({'o', 'k', '\r'});
        EXPECT_EQ(rec.sent, c.expected);
        EXPECT_TRUE(ReceiveLoop.KeyboardLocked);
        EXPECT_EQ(ReceiveLoop.TimeoutDeadline, 0);
    }
    // A locked keyboard holds typed keys back, unless the settings say the
    // keyboard never locks.
    rec.sent.clear();
    // The last case left the keyboard locked, so 'z' waits in the ring. NoKeyboardLock = 1 then
    // lets the next ProcessKeyboard send it despite the lock.
    Settings.NoKeyboardLock = 0;
    Type({'z'});
    EXPECT_EQ(rec.sent, "");
    EXPECT_EQ(Keyboard.KeyRing.Count(), 1u);
    Settings.NoKeyboardLock = 1;
    ProcessKeyboard();
    EXPECT_EQ(rec.sent, "z");
}

TEST_F(KeyboardTest, FailedSendIsReported) {
    // With every send failing, the failure is reported exactly once, as message 909.
    rec.failSends = true;
    Type({'a'});
    EXPECT_EQ(rec.messages, std::vector<uint16_t>{909});
}

TEST_F(KeyboardTest, SourcesAreServedInOrderOnePerCall) {
    // ProcessKeyboard serves one source per call, in this order. PendingInput comes first, then
    // PendingSendText narrowed from UTF-16, then FunctionReply with a CR added and kept as
    // LastReplyLine, and only after those the key ring.
    auto& interp = commands::Interpreter;
    interp.FunctionReply = "00";
    interp.PendingInput = "in";
    interp.PendingSendText = u"wide";
    Keyboard.KeyRing.Put('k');
    ProcessKeyboard();
    EXPECT_EQ(rec.sent, "in");
    ProcessKeyboard();
    EXPECT_EQ(rec.sent, "inwide");
    ProcessKeyboard();
    EXPECT_EQ(rec.sent, "inwide00\r");
    EXPECT_EQ(Keyboard.LastReplyLine.View(), "00");
    // The reply's CR locked the keyboard; the typed key waits.
    EXPECT_EQ(Keyboard.KeyRing.Count(), 1u);
    ReceiveLoop.KeyboardLocked = false;
    // RetransmitPending makes the next call send the kept reply line again, with its CR.
    Keyboard.RetransmitPending = true;
    ProcessKeyboard();
    EXPECT_EQ(rec.sent, "inwide00\r00\r");
}

TEST_F(KeyboardTest, LongQueuedTextGoesOutInBoundedSends) {
    // The 1000 characters must all arrive, yet no send may exceed 255 bytes, so at least four
    // sends are made (1000 / 255 is above 3).
    commands::Interpreter.PendingSendText = std::u16string(1000, u'q');
    ProcessKeyboard();
    EXPECT_EQ(rec.sent, std::string(1000, 'q'));
    for (size_t n : rec.sendCalls) EXPECT_LE(n, 255u);
    // Full duplex without pacing: one call for a short text.
    rec.sendCalls.clear();
    EXPECT_TRUE(TransmitString("hello", 0));
    EXPECT_EQ(rec.sendCalls, std::vector<size_t>{5});
}

TEST_F(KeyboardTest, HalfDuplexEchoesAndMarksTheRingHistory) {
    // With FullDuplex 0 each byte is sent on its own and echoed locally. It is also written into
    // the receive ring's storage with bit 7 set ('a' 0x61 becomes 0xE1). The ring still reads as
    // empty, so these bytes are kept only as history.
    Settings.FullDuplex = 0;
    commands::Interpreter.PendingInput = "ab";
    ProcessKeyboard();
    EXPECT_EQ(rec.sent, "ab");
    EXPECT_EQ(rec.sendCalls, (std::vector<size_t>{1, 1}));  // byte by byte
    EXPECT_EQ(rec.echoed, "ab");
    const auto& ring = connections::CommReceiveRing();
    EXPECT_TRUE(ring.Empty());  // never read as received data
    EXPECT_EQ(ring.write, 2);
    EXPECT_EQ(ring.storage[0], 'a' | 0x80);
    EXPECT_EQ(ring.storage[1], 'b' | 0x80);
    // With received bytes waiting the history is left alone; a quiet line echoes nothing.
    const uint8_t host[] = {'h'};
    // Once a host byte is waiting, the transmit leaves the history alone, so 'h' stays unread at
    // storage[2]. QuietLine stops 'c' from being echoed.
    connections::StoreReceivedBytes(host, 1);
    TermExecutor.QuietLine = true;
    EXPECT_TRUE(TransmitString("c", 0));
    EXPECT_EQ(rec.echoed, "ab");
    EXPECT_EQ(ring.Count(), 1);
    EXPECT_EQ(ring.storage[2], 'h');
}

TEST_F(KeyboardTest, TransmitConvertsToTheHostTextCodePage) {
    // Only the first call converts its byte: 0xE9 goes out as 0x82. The other two bytes pass
    // through as given, so the host receives 0x82 0x82 0xE9.
    EmulatorState.HostTextAnsi = false;  // the host takes OEM text
    EXPECT_TRUE(TransmitString("\xe9", 0));        // ANSI e-acute
    EXPECT_TRUE(TransmitString("\x82", 1));        // already OEM
    EXPECT_TRUE(TransmitString("\xe9", 4));        // host bytes: unchanged
    EXPECT_EQ(rec.sent, "\x82\x82\xe9");
}

TEST_F(KeyboardTest, KeyToHostCodeByCharsetKind) {
    // CharsetKind chooses the mapping. Kinds 0 and 6 use fixed pages. Kind 14 follows
    // Settings.CodePage, where 850 and 437 both give 0x82 for é. Kind 16 has its own table, in
    // which é stays 0xE9.
    struct Case {
        uint8_t kind;
        uint32_t codePage;
        char16_t ch;
        const char* expected;
    } cases[] = {
        {0, 0, u'\u00e9', "\xe9"},    // ANSI 1252
        {6, 0, u'\u00e9', "\x82"},    // OEM 437
        {14, 850, u'\u00e9', "\x82"}, {14, 437, u'\u00a3', "\x9c"},
        {16, 0, u'\u00a4', "\xa8"},   {16, 0, u'\u00ff', "\xfd"}, {16, 0, u'\u00e9', "\xe9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " U+" << std::hex << int(c.ch));
        Settings.CharsetKind = c.kind;
        Settings.CodePage.Set(c.codePage);
        EXPECT_EQ(KeyToHostCode(c.ch), c.expected);
    }
    // A set EuroChar is the byte sent for U+20AC.
    Settings.EuroChar = 0x80;
    EXPECT_EQ(KeyToHostCode(u'\u20ac'), "\x80");
}

TEST_F(KeyboardTest, TypedCharactersReachTheHostInItsCodePage) {
    // UTF-8 from the keyboard, to the host's page 437.
    Settings.KeyFlag3971 = 1;
    Settings.KeyFlag3972 = 1;
    Settings.CharsetKind = 14;
    Settings.CodePage.Set(437);
    Type({0xC3, 0xA9, 'x'});
    EXPECT_EQ(rec.sent, "\x82x");
    // A run of continuation bytes is never gathered past one character.
    rec.sent.clear();
    // 0xF0 leads a four-byte UTF-8 form, yet six continuation bytes follow it. Gathering stops at
    // one character, and the first byte sent is '?'.
    Type({0xF0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80});
    EXPECT_EQ(rec.sent.substr(0, 1), "?");
    // Upper-case keys and the euro byte.
    Settings.KeyFlag3971 = 0;
    // UpperCaseKeys turns 'a' into 'A', and the typed byte 0x80 is sent as EuroChar's 0xD5.
    Settings.UpperCaseKeys = 1;
    Settings.EuroChar = 0xD5;
    rec.sent.clear();
    Type({'a', 0x80});
    EXPECT_EQ(rec.sent, "A\xd5");
}

TEST_F(KeyboardTest, TabFillsToTheNextStop) {
    // The fill runs from the cursor to the next stop: from column 3 to the stop at 9 gives 9 − 3 =
    // 6 fill characters. With TabAsTab set, the tab itself is sent instead.
    Settings.TabStops = {};
    Settings.TabStops[0] = 9;
    Settings.TabStops[1] = 17;
    Settings.TabAsTab = 0;
    Settings.TabFillChar = '.';
    console::ConsoleLayer.CursorCol = 3;
    Type({'\t'});
    EXPECT_EQ(rec.sent, "......");
    Settings.TabAsTab = 1;
    rec.sent.clear();
    Type({'\t'});
    EXPECT_EQ(rec.sent, "\t");
    // A stop far beyond the cursor never gives more than 80 fill characters.
    Settings.TabAsTab = 0;
    // From column 1 a stop at 250 would need 249 characters, but ExpandTab caps the fill at 80.
    Settings.TabStops[0] = 250;
    console::ConsoleLayer.CursorCol = 1;
    EXPECT_EQ(ExpandTab().size(), 80u);
}

TEST_F(KeyboardTest, EightBitControls) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"\x1b[A", "\x9b" "A"}, {"\x1bPq", "\x90q"}, {"\x1b\\", "\x9c"},
                 {"\x1bOP", "\x1bOP"}, {"\x1b", "\x1b"}, {"", ""}};
    // With 8-bit controls on, the 7-bit CSI, DCS and ST forms become the C1 bytes 0x9B, 0x90 and
    // 0x9C. ESC O, a lone ESC and empty text are left as they are. With the option off, nothing is
    // converted.
    TermExecutor.EightBitControls = true;
    for (const auto& c : cases) EXPECT_EQ(ToEightBitControls(c.in), c.out) << c.in;
    TermExecutor.EightBitControls = false;
    EXPECT_EQ(ToEightBitControls("\x1b[A"), "\x1b[A");
    // A terminal key typed with 8-bit controls on.
    ASSERT_TRUE(SetTerminalType("VT220", false));
    TermExecutor.EightBitControls = true;
    // Key 338 is a VT220 key sent as ESC [ 2 ~, and its ESC [ comes out as 0x9B.
    Type({338});
    EXPECT_EQ(rec.sent, "\x9b" "2~");
}

TEST_F(KeyboardTest, MacroKeysGoOutInBatches) {
    // The hook lambdas capture nothing, so the keys they hand out live in a static deque.
    // MacroMode reports 1 while keys remain.
    static std::deque<uint16_t> macro;
    macro = {'l', 's', '\r', 'x'};
    Keyboard.Hooks.MacroMode = []() -> uint8_t { return macro.empty() ? 0 : 1; };
    Keyboard.Hooks.NextMacroKey = [](bool, uint32_t& code, bool& isChar) {
        if (macro.empty()) return false;
        code = macro.front();
        isChar = true;
        macro.pop_front();
        return true;
    };
    // One call plays the macro keys as a batch up to the CR, sending "ls\r" in a single 3-byte
    // send. The CR locks the keyboard, and 'x' is not sent.
    ProcessKeyboard();
    EXPECT_EQ(rec.sent, "ls\r");
    EXPECT_EQ(rec.sendCalls, std::vector<size_t>{3});
    EXPECT_TRUE(ReceiveLoop.KeyboardLocked);
}

TEST_F(KeyboardTest, ErrorTextFollowsTheSharedRule) {
    // ErrorText hands the code 5 to the system hook, turns 0x30000001 into message 1201, and gives
    // an empty string for 0.
    Keyboard.Hooks.SystemErrorText = [](uint32_t code) { return "system " + std::to_string(code); };
    EXPECT_EQ(ErrorText(5), "system 5");
    EXPECT_EQ(ErrorText(0x30000001), console::GetMessageText(1201, false));
    EXPECT_FALSE(ErrorText(0x30000001).empty());
    EXPECT_EQ(ErrorText(0), "");
}

}  // namespace
}  // namespace emulation
