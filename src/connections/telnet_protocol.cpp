#include "connections/telnet_protocol.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace connections {

using namespace telnet;

namespace {

TelnetSecurity noSecurity;

const char* KnownOptionName(uint8_t option) {
    switch (option) {
        case 0:
            return "BINARY";
        case 1:
            return "ECHO";
        case 3:
            return "SGA";
        case 5:
            return "STATUS";
        case 18:
            return "LOGOUT";
        case 24:
            return "TERMTYP";
        case 31:
            return "NAWS";
        case 32:
            return "TSPEED";
        case 33:
            return "REMFLOW";
        case 34:
            return "LINEMODE";
        case 35:
            return "XLOCATN";
        case 36:
            return "ENVIRON";
        case 37:
            return "AUTH";
        case 38:
            return "ENCRYPT";
        case 39:
            return "NEW-ENV";
        default:
            return nullptr;
    }
}

const char* const kCommandNames[16] = {"SE",      "NOP",   "DM",      "BREAK", "IP", "AO",
                                       "AYT",     "EC",    "EL",      "GA",    "SB", "WILLTEL",
                                       "WONTTEL", "DOTEL", "DONTTEL", "IAC"};

// The log's line for each command from SE to IAC, made once: a host can send
// millions of them.
constexpr std::string_view kCommandLines[16] = {
    "IAC SE", "IAC NOP", "IAC DM",      "IAC BREAK",   "IAC IP",    "IAC AO",
    "IAC AYT", "IAC EC", "IAC EL",      "IAC GA",      "IAC SB",    "IAC WILLTEL",
    "IAC WONTTEL", "IAC DOTEL", "IAC DONTTEL", "IAC IAC"};

const char* const kEncryptNames[9] = {"IS",          "SUPPORT",   "REPLY",
                                      "START",       "END",       "REQUEST-START",
                                      "REQUEST-END", "ENC-KEYID", "DEC-KEYID"};
const char* const kAuthNames[4] = {"IS", "SEND", "REPLY", "NAME"};

// Subnegotiation payloads double IAC so that a 255 in a name or value cannot
// end the subnegotiation early.
void AppendEscaped(std::string& out, std::string_view text) {
    for (char ch : text) {
        out.push_back(ch);
        if (static_cast<uint8_t>(ch) == kIAC) out.push_back(ch);
    }
}

// A NEW-ENVIRON name or value: a byte that would read as VAR, VALUE, ESC or USERVAR (0 to 3) goes
// after an ESC (RFC 1572), and IAC doubled.
void AppendEnvironEscaped(std::string& out, std::string_view text) {
    constexpr char kEnvironEsc = 2;
    for (char ch : text) {
        if (static_cast<uint8_t>(ch) <= 3) out.push_back(kEnvironEsc);
        out.push_back(ch);
        if (static_cast<uint8_t>(ch) == kIAC) out.push_back(ch);
    }
}

}  // namespace

std::string TelnetEncryptCommandName(uint8_t command) {
    return command < 9 ? kEncryptNames[command] : std::to_string(command);
}

std::string TelnetOptionName(uint8_t option) {
    const char* known = KnownOptionName(option);
    return known != nullptr ? std::string(known) : std::to_string(option);
}

std::string TelnetCommandName(uint8_t command) {
    return command >= kSE ? std::string(kCommandNames[command - kSE]) : std::to_string(command);
}

void TelnetProtocol::Attach(TelnetLink* link, TelnetSettings* settings, TelnetSecurity* security) {
    link_ = link;
    settings_ = settings;
    security_ = security != nullptr ? security : &noSecurity;
}

void TelnetProtocol::Reset() {
    collector_ = TelnetCollector{};
    state_ = TelnetNegotiation{};
    subIac_ = overflowed_ = replyHandled_ = false;
}

bool TelnetProtocol::TelnetProcessIac(bool take) {
    // A receive is only worth its system call when nothing waits: a storm of
    // commands would otherwise cost one per byte.
    if (link_->InputEmpty()) link_->ReceiveMore();
    if (link_->InputEmpty()) {
        FlushReplies();
        return false;
    }
    gathering_ = true;
    const bool literal = ProcessHeadByte(take);
    gathering_ = false;
    // The answers go out once the commands waiting at the head are worked
    // through (or many have gathered), so each pass costs one send.
    if (!replies_.empty() && (replies_.size() >= kReplyBatchLimit || literal ||
                              link_->InputEmpty() || (!Collecting() && link_->PeekInput() != kIAC)))
        FlushReplies();
    return literal;
}

int32_t TelnetProtocol::TakeQuietCommands(uint8_t* bytes, int32_t count, int32_t& decoded,
                                          uint8_t (*decode)(uint8_t)) {
    // Answers waiting from this pass go out where the byte-wise path decides.
    if (!replies_.empty()) return 0;
    // Makes the bytes before upTo readable: false when fewer wait. Each byte is
    // decoded once, in place, and only when it is looked at, so the decoding
    // never runs past the byte that ends the quiet run: what follows may be a
    // command that changes the decoding.
    const auto readable = [&](int32_t upTo) {
        if (upTo > count) return false;
        if (decode != nullptr) {
            for (; decoded < upTo; ++decoded) bytes[decoded] = decode(bytes[decoded]);
        }
        return true;
    };
    int32_t i = 0;
    while (i < count) {
        if (collector_.count == 0) {
            // IAC and a command between SE and GA: it is only logged.
            if (!readable(i + 1) || bytes[i] != kIAC || !readable(i + 2) || bytes[i + 1] < kSE ||
                bytes[i + 1] >= kSB)
                break;
            link_->LogReceived(kCommandLines[bytes[i + 1] - kSE]);
            i += 2;
            continue;
        }
        // Inside a subnegotiation, the data up to its next IAC. The kind of an
        // AUTHENTICATION subnegotiation is looked at byte by byte.
        if (collector_.count < 3 || subIac_ ||
            (collector_.bytes[2] == kOptAuthentication && collector_.count < 4))
            break;
        int32_t end = i;
        if (decode == nullptr) {
            const void* iac = std::memchr(bytes + i, kIAC, size_t(count - i));
            end = iac != nullptr ? int32_t(static_cast<const uint8_t*>(iac) - bytes) : count;
        } else {
            while (readable(end + 1) && bytes[end] != kIAC) ++end;
        }
        if (end == i) break;
        SubnegotiationRun(bytes + i, end - i);
        i = end;
    }
    return i;
}

bool TelnetProtocol::ProcessHeadByte(bool take) {
    const uint8_t c = link_->PeekInput();
    if (collector_.count == 0) {
        // Only called with IAC at the head; anything else is data.
        if (c != kIAC) return false;
        collector_.bytes[0] = kIAC;
        collector_.count = 1;
        link_->TakeInput();
        return false;
    }
    if (collector_.count == 1 && c == kIAC) {
        // IAC IAC: a literal 255 that the caller delivers as data.
        if (take) {
            collector_.count = 0;
            link_->TakeInput();
        }
        return true;
    }
    link_->TakeInput();
    if (collector_.count == 1) {
        HandleCommandByte(c);
    } else if (collector_.count == 2) {
        const uint8_t command = collector_.bytes[1];
        if (command == kSB) {
            collector_.bytes[2] = c;
            collector_.count = 3;
            subIac_ = overflowed_ = replyHandled_ = false;
        } else {
            collector_.count = 0;
            HandleOption(command, c);
        }
    } else {
        SubnegotiationByte(c);
    }
    return false;
}

void TelnetProtocol::HandleCommandByte(uint8_t c) {
    if (c == 6 || (c >= kSB && c <= kDONT)) {
        collector_.bytes[1] = c;
        collector_.count = 2;
        return;
    }
    collector_.count = 0;
    if (c >= kSE) {
        link_->LogReceived(kCommandLines[c - kSE]);
    } else {
        link_->LogReceived("IAC " + TelnetCommandName(c));
    }
}

void TelnetProtocol::HandleOption(uint8_t command, uint8_t option) {
    if (command == 6) {
        link_->LogReceived("IAC 6 " + TelnetOptionName(option));
        return;
    }
    link_->LogReceived("IAC " + TelnetCommandName(command) + " " + TelnetOptionName(option));
    switch (command) {
        case kWILL:
            HandleWill(option);
            break;
        case kWONT:
            HandleWont(option);
            break;
        case kDO:
            HandleDo(option);
            break;
        case kDONT:
            HandleDont(option);
            break;
        default:
            break;
    }
}

void TelnetProtocol::SendChecked(uint8_t command, uint8_t option) {
    EmitOption(command, option, true);
}

bool TelnetProtocol::Emit(const char* bytes, size_t count, bool mustGoOut) {
    replies_.append(bytes, count);
    repliesMustGoOut_ = repliesMustGoOut_ || mustGoOut;
    return gathering_ || FlushReplies();
}

bool TelnetProtocol::FlushReplies() {
    if (replies_.empty()) return true;
    // Taken out first: the send may receive, and a nested pass queues anew.
    const std::string out = std::move(replies_);
    const bool mustGoOut = repliesMustGoOut_;
    replies_.clear();
    repliesMustGoOut_ = false;
    const bool sent =
        link_->SendRaw(reinterpret_cast<const uint8_t*>(out.data()), int32_t(out.size()));
    if (!sent && mustGoOut) link_->ReplyFailed();
    return sent;
}

void TelnetProtocol::HandleWill(uint8_t option) {
    switch (option) {
        case kOptBinary:
            if (!state_.binarySent) {
                SendChecked(kDO, kOptBinary);
                state_.binarySent = 1;
            }
            state_.hostBinary = 1;
            break;
        case kOptEcho:
            if (!state_.remoteEcho) {
                SendChecked(kDO, kOptEcho);
                state_.remoteEcho = 1;
            }
            link_->SetFullDuplex(true);
            break;
        case kOptSga:
            if (!state_.sgaSent) {
                SendChecked(kDO, kOptSga);
                state_.sgaSent = 1;
            }
            break;
        case kOptEncrypt:
            if (settings_->SrpEncryptMode != 0 && security_->Available()) {
                if (state_.encryptInputState == 0) TelnetSendOption(kDO, kOptEncrypt);
                state_.encryptInputState = 2;
                // The security side sends for itself: what was answered
                // before it goes out first.
                FlushReplies();
                security_->TelnetEncryptSendSupport();
            } else {
                SendChecked(kDONT, kOptEncrypt);
            }
            break;
        default:
            SendChecked(kDONT, option);
            break;
    }
}

void TelnetProtocol::HandleWont(uint8_t option) {
    if (option == kOptBinary) {
        // Back to the network virtual terminal: CR NUL is a bare CR again.
        // A host that was sending in binary keeps doing so until its WONT is
        // acknowledged, so it gets the DONT; a WONT that only refuses our DO
        // needs no answer. A later WILL is agreed to afresh.
        if (state_.hostBinary) SendChecked(kDONT, kOptBinary);
        state_.hostBinary = 0;
        state_.binarySent = 0;
        return;
    }
    if (option != kOptEcho) return;
    if (state_.remoteEcho) {
        SendChecked(kDONT, kOptEcho);
        state_.remoteEcho = 0;
    }
    link_->SetFullDuplex(false);
}

void TelnetProtocol::HandleDo(uint8_t option) {
    switch (option) {
        case kOptBinary:
            // Sending in binary is agreed only when the user asked for binary;
            // otherwise the host would strip every typed byte to 7 bits.
            if (!settings_->TelnetBinary) {
                TelnetSendOption(kWONT, kOptBinary);
            } else if (!state_.ownBinary) {
                TelnetSendOption(kWILL, kOptBinary);
                state_.ownBinary = 1;
            }
            break;
        case kOptTerminalType:
            if (!state_.ttypeOn) {
                TelnetSendOption(kWILL, kOptTerminalType);
                state_.ttypeOn = 1;
                state_.TermTypeIndex = 0;
            }
            break;
        case kOptNaws:
            if (!settings_->SendWindowSize) {
                TelnetSendOption(kWONT, kOptNaws);
            } else if (state_.nawsState != 2) {
                if (state_.nawsState == 0) TelnetSendOption(kWILL, kOptNaws);
                state_.nawsState = 2;
                SendConsoleSize();
            }
            break;
        case kOptEnviron:
            if (state_.newEnvironOn) {
                TelnetSendOption(kWONT, kOptEnviron);
            } else if (!state_.environOn) {
                TelnetSendOption(kWILL, kOptEnviron);
                state_.environOn = 1;
            }
            break;
        case kOptAuthentication:
            if (!security_->Available()) {
                TelnetSendOption(kWONT, kOptAuthentication);
                break;
            }
            if (state_.authState == 0) TelnetSendOption(kWILL, kOptAuthentication);
            state_.authState = 2;
            break;
        case kOptEncrypt:
            if (settings_->SrpEncryptMode == 0 || !security_->Available()) {
                TelnetSendOption(kWONT, kOptEncrypt);
            } else {
                if (state_.encryptOutputState == 0) TelnetSendOption(kWILL, kOptEncrypt);
                state_.encryptOutputState = 2;
            }
            break;
        case kOptNewEnviron:
            if (!state_.newEnvironOn) {
                TelnetSendOption(kWILL, kOptNewEnviron);
                state_.newEnvironOn = 1;
            }
            break;
        default:
            TelnetSendOption(kWONT, option);
            break;
    }
}

void TelnetProtocol::HandleDont(uint8_t option) {
    switch (option) {
        case kOptBinary:
            if (state_.ownBinary) TelnetSendOption(kWONT, kOptBinary);
            state_.ownBinary = 0;
            break;
        case kOptTerminalType:
            if (state_.ttypeOn) {
                TelnetSendOption(kWONT, kOptTerminalType);
                state_.ttypeOn = 0;
            }
            break;
        case kOptNaws:
            if (state_.nawsState == 2) TelnetSendOption(kWONT, kOptNaws);
            state_.nawsState = 0;
            break;
        case kOptEnviron:
            if (state_.environOn) {
                TelnetSendOption(kWONT, kOptEnviron);
                state_.environOn = 0;
            }
            break;
        case kOptAuthentication:
            if (state_.authState == 2) TelnetSendOption(kWONT, kOptAuthentication);
            state_.authState = 0;
            break;
        case kOptEncrypt:
            if (state_.encryptOutputState == 2) TelnetSendOption(kWONT, kOptEncrypt);
            state_.encryptOutputState = 0;
            break;
        case kOptNewEnviron:
            if (state_.newEnvironOn) TelnetSendOption(kWONT, kOptNewEnviron);
            TelnetSendOption(kWILL, kOptEnviron);
            state_.newEnvironOn = 0;
            state_.environOn = 1;
            break;
        default:
            break;
    }
}

// Inside a subnegotiation only IAC SE ends it (a lone 240 is data) and IAC IAC
// is one 255 data byte. IAC before anything else means the host abandoned the
// subnegotiation: that byte starts a new command.
void TelnetProtocol::SubnegotiationByte(uint8_t c) {
    if (!subIac_) {
        if (c == kIAC) {
            subIac_ = true;
        } else {
            SubnegotiationData(c);
        }
        return;
    }
    subIac_ = false;
    if (c == kSE) {
        FinishSubnegotiation();
    } else if (c == kIAC) {
        SubnegotiationData(kIAC);
    } else {
        link_->LogReceived("IAC SB " + TelnetOptionName(collector_.bytes[2]) + " abandoned");
        collector_.count = 1;
        HandleCommandByte(c);
    }
}

void TelnetProtocol::SubnegotiationData(uint8_t c) {
    if (overflowed_) return;
    if (collector_.count >= 3 + TelnetCollector::kMaxData) {
        // Too long to be one this side answers: the rest is skipped, not
        // passed on as data, up to its IAC SE.
        link_->LogReceived("iac-string overflow");
        overflowed_ = true;
        return;
    }
    collector_.bytes[collector_.count++] = c;
    if (collector_.bytes[2] == kOptAuthentication && collector_.count == 4 && c == 2) {
        // AUTHENTICATION REPLY is dispatched as soon as its kind is known.
        LogSubnegotiation(collector_, false);
        replyHandled_ = true;
        FlushReplies();
        if (security_->SrpAuthReply()) collector_.count = 0;
        link_->RefreshTitle();
    }
}

// SubnegotiationData for a run of data bytes at once.
void TelnetProtocol::SubnegotiationRun(const uint8_t* bytes, int32_t count) {
    if (overflowed_) return;
    const int32_t room = 3 + TelnetCollector::kMaxData - collector_.count;
    const int32_t kept = std::min(count, room);
    std::memcpy(collector_.bytes + collector_.count, bytes, size_t(kept));
    collector_.count = uint8_t(collector_.count + kept);
    if (count > room) SubnegotiationData(bytes[kept]);
}

void TelnetProtocol::FinishSubnegotiation() {
    if (overflowed_) {
        collector_.count = 0;
        return;
    }
    collector_.bytes[collector_.count++] = kIAC;
    collector_.bytes[collector_.count++] = kSE;
    // A copy, so that replies sent from the dispatch (which may receive and
    // even reset the connection) never see a half-updated collector.
    const TelnetCollector done = collector_;
    const bool dispatch = !replyHandled_;
    collector_.count = 0;
    LogSubnegotiation(done, true);
    if (dispatch) Dispatch(done);
}

void TelnetProtocol::Dispatch(const TelnetCollector& done) {
    const int dataCount = done.count - 5;
    const uint8_t first = dataCount > 0 ? done.bytes[3] : 0xFF;
    // The options this side answers for itself are answered only when the host
    // asks (SEND) and only while this side is willing: a host's own IS, or a
    // SEND for an option refused, gets nothing, so two ends never answer each
    // other's answers.
    const auto asked = [first](uint8_t willing) { return first == kSend && willing != 0; };
    switch (done.bytes[2]) {
        case kOptTerminalType:
            if (asked(state_.ttypeOn)) TelnetSendTermType();
            break;
        case kOptEnviron:
            if (asked(state_.environOn)) TelnetSendEnviron(false);
            break;
        case kOptNewEnviron:
            if (asked(state_.newEnvironOn)) TelnetSendEnviron(true);
            break;
        case kOptAuthentication:
            FlushReplies();
            if (asked(state_.authState) && security_->SrpAuthSend(done)) link_->StopAutoLogin();
            break;
        case kOptEncrypt:
            // ENCRYPT may start encoding the output: earlier answers go plain.
            FlushReplies();
            security_->TelnetEncryptDispatch(done);
            break;
        default:
            break;
    }
}

void TelnetProtocol::LogSubnegotiation(const TelnetCollector& c, bool ended) {
    const uint8_t option = c.bytes[2];
    std::string line = "IAC SB " + TelnetOptionName(option);
    const int dataEnd = ended ? c.count - 2 : c.count;
    for (int i = 3; i < dataEnd; ++i) {
        const uint8_t b = c.bytes[i];
        line += ' ';
        if (i == 3 && option == kOptEncrypt && b < 9) {
            line += kEncryptNames[b];
        } else if (i == 3 && option == kOptAuthentication && b < 4) {
            line += kAuthNames[b];
        } else {
            line += std::to_string(b);
        }
    }
    if (ended) line += " IAC SE";
    link_->LogReceived(line);
}

bool TelnetProtocol::TelnetSendOption(uint8_t command, uint8_t option) {
    return EmitOption(command, option, false);
}

bool TelnetProtocol::EmitOption(uint8_t command, uint8_t option, bool mustGoOut) {
    const char bytes[3] = {char(kIAC), char(command), char(option)};
    const bool sent = Emit(bytes, 3, mustGoOut);
    link_->LogSent("IAC " + TelnetCommandName(command) + " " + TelnetOptionName(option));
    return sent;
}

bool TelnetProtocol::SendPacket(const std::string& bytes) {
    return Emit(bytes.data(), bytes.size(), false);
}

void TelnetProtocol::TelnetSendTermType() {
    const char sep = settings_->TermNameSeparator;
    // The names of the list; an empty entry (two separators together, or one at either end)
    // names nothing, and a list without a name is no list.
    std::vector<std::string> names;
    auto split = [&](const std::string& list) {
        size_t pos = 0;
        while (pos <= list.size()) {
            size_t end = list.find(sep, pos);
            if (end == std::string::npos) end = list.size();
            if (end > pos) names.push_back(list.substr(pos, end - pos));
            pos = end + 1;
        }
    };
    split(settings_->TermNameList);
    if (names.empty()) {
        const std::string& type = settings_->TerminalType;
        if (type != "SCOANSI") {
            names.push_back(type);
        } else {
            if (!settings_->OldScoAnsi) names.push_back(type);
            names.push_back("ANSI");
        }
    }
    // Each request answers the next name; the last is repeated once to mark
    // the end of the list, and the request after that starts over.
    std::string name;
    if (state_.TermTypeIndex >= 0 && size_t(state_.TermTypeIndex) < names.size()) {
        name = names[size_t(state_.TermTypeIndex)];
    } else {
        name = names.back();
        state_.TermTypeIndex = -1;
    }
    // A name the host's set cannot spell goes empty: the host then takes a terminal of its own
    // choice, never one named otherwise.
    {
        std::string bytes;
        link_->StoredTextToHost(name, false, bytes);
        name = std::move(bytes);
    }
    ++state_.TermTypeIndex;

    std::string packet = {char(kIAC), char(kSB), char(kOptTerminalType), 0};
    AppendEscaped(packet, name);
    packet += {char(kIAC), char(kSE)};
    SendPacket(packet);
    link_->LogSent("IAC SB TERMTYP 0 " + name + " IAC SE");
}

void TelnetProtocol::TelnetSendEnviron(bool isNew) {
    const uint8_t option = isNew ? kOptNewEnviron : kOptEnviron;
    // The old option has VAR and VALUE the other way round.
    const char var = isNew ? 0 : 1;
    const char value = isNew ? 1 : 0;
    SendPacket({char(kIAC), char(kSB), char(option), 0});
    link_->LogSent("IAC SB " + TelnetOptionName(option) + " 0 ");

    const std::string& text = settings_->EnvironmentText;
    const char sep = settings_->TermNameSeparator;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(sep, pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view item(text.data() + pos, end - pos);
        pos = end + 1;
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) continue;
        // An item the host's set cannot spell is left out.
        std::string name, expanded;
        if (!link_->StoredTextToHost(item.substr(0, eq), false, name) ||
            !link_->StoredTextToHost(item.substr(eq + 1), true, expanded))
            continue;
        // The old option knows no ESC.
        const auto append = isNew ? AppendEnvironEscaped : AppendEscaped;
        std::string packet(1, var);
        append(packet, name);
        packet += value;
        append(packet, expanded);
        SendPacket(packet);
        link_->LogSent(" " + std::to_string(var) + " " + name + " " + std::to_string(value) + " " +
                       expanded);
    }
    SendPacket({char(kIAC), char(kSE)});
    link_->LogSent("IAC SE");
}

void TelnetProtocol::SendConsoleSize() {
    int32_t columns = 80, rows = 25;
    link_->ConsoleSize(columns, rows);
    SendNaws(columns, rows - 1);
}

void TelnetProtocol::SendNaws(int32_t columns, int32_t rows) {
    if (state_.nawsState != 2 || !settings_->SendWindowSize) return;
    const int32_t w = std::clamp(columns, 0, 65535);
    const int32_t h = std::clamp(rows, 0, 65535);
    const uint8_t size[4] = {uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8), uint8_t(h)};
    std::string packet = {char(kIAC), char(kSB), char(kOptNaws)};
    std::string log = "IAC SB NAWS";
    for (uint8_t b : size) {
        packet += char(b);
        if (b == kIAC) packet += char(b);
        log += " " + std::to_string(b);
    }
    packet += {char(kIAC), char(kSE)};
    SendPacket(packet);
    link_->LogSent(log + " IAC SE");
}

void TelnetProtocol::SendInitialOffers() {
    // The offers leave in one piece.
    gathering_ = true;
    SendOffers();
    gathering_ = false;
    FlushReplies();
}

void TelnetProtocol::SendOffers() {
    TelnetSendOption(kDO, kOptEcho);
    TelnetSendOption(kWILL, kOptTerminalType);
    state_.ttypeOn = 1;
    if (settings_->SendWindowSize) {
        TelnetSendOption(kWILL, kOptNaws);
        state_.nawsState = 1;
    }
    TelnetSendOption(kWILL, kOptNewEnviron);
    state_.newEnvironOn = 1;
    if (settings_->TelnetBinary) TelnetSendOption(kDO, kOptBinary);
    const bool secure = security_->Available();
    if (settings_->SrpEncryptMode != 0 && secure) {
        TelnetSendOption(kWILL, kOptEncrypt);
        TelnetSendOption(kDO, kOptEncrypt);
        state_.encryptOutputState = 1;
        state_.encryptInputState = 1;
    } else {
        state_.encryptOutputState = 0;
        state_.encryptInputState = 0;
    }
    if (settings_->SrpAuthMode != 0 && secure) {
        TelnetSendOption(kWILL, kOptAuthentication);
        state_.authState = 1;
    } else {
        state_.authState = 0;
    }
}

std::string SubnegotiationLine(const uint8_t* buffer, int32_t n) {
    const uint8_t option = buffer[0];
    std::string line = "IAC SB " + TelnetOptionName(option);
    for (int32_t i = 1; i <= n - 3; ++i) {
        line += ' ';
        if (i == 1 && option == telnet::kOptEncrypt && buffer[i] < 9) {
            line += TelnetEncryptCommandName(buffer[i]);
        } else {
            line += std::to_string(buffer[i]);
        }
    }
    line += " IAC SE";
    return line;
}

}  // namespace connections
