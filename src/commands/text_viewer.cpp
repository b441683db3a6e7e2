/*
 * Pages a text file on the terminal screen, either from the start or from a topic line marked with
 * '~'. The file is read whole up to a cap and split into lines, and each line is split into plain
 * runs and highlighted hex forms of control bytes. A full page or the end asks whether to go on,
 * and reaching the next topic ends the view. Under INDEX the next topic instead brings up a menu,
 * and the pick restarts the scan at the chosen topic. Cursor state, direct writing and the
 * attribute selection are taken over at the start and restored at the end.
 */
#include "commands/text_viewer.h"

#include <algorithm>
#include <cstdio>

#include "commands/command_services.h"
#include "commands/command_support.h"
#include "commands/screen_area_writers.h"
#include "commands/text_console.h"
#include "console/console_primitives.h"
#include "console/console_settings.h"
#include "console/file_names.h"
#include "console/messages.h"

namespace commands {

namespace {

inline constexpr uint16_t MessageFileNotFound = 611;
inline constexpr uint16_t MessageHitEnter = 602;
inline constexpr size_t MaxViewedFile = 16u << 20;

// Encoding 1 follows the configured code page, 3 uses 65001 (UTF-8), and any other value uses
// 28591.
uint32_t CodePageOf(uint8_t encoding) {
    switch (encoding) {
        case 1:
            return console::CodePageSetting();
        case 3:
            return 65001;
        default:
            return 28591;
    }
}

void HitEnter() {
    auto& layer = console::ConsoleLayer;
    const bool status = layer.StatusMode;
    // Status mode is switched on so that the prompt can go on the status row, then put back as it
    // was.
    layer.StatusMode = true;
    console::GotoRowCol(layer.StatusRow, 1);
    console::WriteString(console::GetMessageText(MessageHitEnter, true));
    console::ClrEol();
    for (;;) {
        const uint16_t key = TextConsolePort.GetKey();
        if (key == 13 || key == 27) break;
    }
    layer.StatusMode = status;
}

enum class PageAnswer : uint8_t { Go, Cancel };

// The question at a full page or the end: PRINT prints and asks again.
PageAnswer AskAtPage() {
    auto& layer = console::ConsoleLayer;
    for (;;) {
        const bool status = layer.StatusMode;
        layer.StatusMode = true;
        console::GotoRowCol(layer.StatusRow, 40);
        console::WriteString("[ENTER] TO CONTINUE, \"X\" TO CANCEL");
        console::ClrEol();
        std::string answer = TextConsolePort.EditLine(layer.ScreenWidth);
        layer.StatusMode = status;
        UpperCaseAscii(answer);
        // PRINT, in any case, prints the screen and asks again, and X cancels; any other answer,
        // Enter included, clears the screen for the next page.
        if (answer == "PRINT") {
            PrintWholeScreen(true);
            continue;
        }
        if (answer == "X") return PageAnswer::Cancel;
        console::ClrScr();
        console::GotoRowCol(1, 1);
        return PageAnswer::Go;
    }
}

bool ReadWholeFile(std::string_view name, std::string& bytes) {
    std::FILE* f = console::OpenFile(name, "rb");
    if (f == nullptr) return false;
    char buffer[8192];
    size_t n;
    // The cap is checked before each append, so the text can pass 16 MiB by less than one
    // 8192-byte chunk.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() < MaxViewedFile)
        bytes.append(buffer, n);
    std::fclose(f);
    return true;
}

}  // namespace

std::vector<std::string> SplitViewerLines(std::string_view bytes) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < bytes.size()) {
        // CR, LF and CRLF each end one line; LF followed by CR gives an extra empty line, and a
        // final line break adds no line.
        size_t end = bytes.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = bytes.size();
        // A longer line is cut to MaxViewerLine, and its rest is skipped rather than carried to a
        // new line.
        lines.emplace_back(bytes.substr(i, std::min(end - i, MaxViewerLine)));
        i = end;
        if (i < bytes.size() && bytes[i] == '\r') ++i;
        if (i < bytes.size() && bytes[i] == '\n') ++i;
    }
    return lines;
}

bool ViewerTopicName(std::string_view line, std::string& name) {
    if (line.empty() || line[0] != '~') return false;
    // Up to 20 characters after the '~' are taken and trailing blanks are removed, so "~INDEX   "
    // gives "INDEX".
    name = std::string(line.substr(1, 20));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return true;
}

std::vector<ViewerPiece> ViewerLinePieces(std::string_view line) {
    std::vector<ViewerPiece> pieces;
    if (line.empty()) {
        // An empty line gives one plain blank piece.
        pieces.push_back({" ", false});
        return pieces;
    }
    for (unsigned char b : line) {
        if (b < 32) {
            char hex[4];
            // Each control byte becomes its own highlighted piece, a tab for example as " 09";
            // other bytes, including those of 128 and up, join the current plain run.
            std::snprintf(hex, sizeof hex, " %02X", b);
            pieces.push_back({hex, true});
        } else if (pieces.empty() || pieces.back().Highlight) {
            pieces.push_back({std::string(1, static_cast<char>(b)), false});
        } else {
            pieces.back().Bytes.push_back(static_cast<char>(b));
        }
    }
    return pieces;
}

bool ViewTextFile(FunctionCall& call, std::string_view file, std::string_view topicText,
                  uint8_t encoding) {
    std::string bytes;
    if (!ReadWholeFile(file, bytes)) {
        DivertOrShowMessage(call, MessageFileNotFound, console::ShownName(file));
        return false;
    }
    const std::vector<std::string> lines = SplitViewerLines(bytes);
    auto& layer = console::ConsoleLayer;
    const int32_t savedSelection = layer.AttrSelection;
    const console::KeepSavedCursorState keep;
    console::SaveCursorState();
    console::BeginDirectWrite();
    console::ClrScr();
    console::GotoRowCol(1, 1);
    std::string topic(topicText);
    bool found = topic.empty();
    bool cancelled = false;
    bool ended = false;
    std::string current;
    // One row is kept for the prompt on the status row.
    const int32_t pageRows = std::max(1, layer.ScreenRows - 1);
    int32_t rows = 0;
    size_t i = 0;
    while (!ended && !cancelled && i < lines.size()) {
        const std::string& line = lines[i++];
        std::string name;
        // When no topic is asked for, '~' lines are shown as ordinary text, '~' included.
        if (ViewerTopicName(line, name) && !topic.empty()) {
            if (!found) {
                if (name != topic) continue;
                found = true;
                current = name;
                layer.AttrSelection = 0;
                // The found topic's title is shown without its '~'.
                console::WriteScreenStr(line.substr(1), CodePageOf(encoding));
                console::WriteString("\r\n");
                ++rows;
                continue;
            }
            if (current == "INDEX") {
                std::string pick;
                int32_t pickColumn = 0, pickRow = 0;
                // The menu covers the rows shown so far, in one column as wide as the screen.
                TextConsolePort.MenuSelect(1, layer.ScreenWidth, 1, std::max(1, rows), 1,
                                           layer.ScreenWidth, 0, false, pick, pickColumn, pickRow);
                while (!pick.empty() && pick.back() == ' ') pick.pop_back();
                // Esc or an empty pick cancels; otherwise the scan restarts from the first line to
                // look for the picked topic, with "PRINTER-SETU" taken as "PRINTER-SETUP".
                if (pick.empty() || pick == "\x1b") {
                    cancelled = true;
                    break;
                }
                topic = pick == "PRINTER-SETU" ? "PRINTER-SETUP" : pick;
                found = false;
                i = 0;
                rows = 0;
                console::ClrScr();
                console::GotoRowCol(1, 1);
                continue;
            }
            ended = true;
            break;
        }
        if (!found) continue;
        for (const ViewerPiece& p : ViewerLinePieces(line)) {
            layer.AttrSelection = p.Highlight ? 4 : 0;
            if (p.Highlight)
                console::WriteString(p.Bytes);
            else
                console::WriteScreenStr(p.Bytes, CodePageOf(encoding));
        }
        layer.AttrSelection = 0;
        console::WriteString("\r\n");
        if (++rows >= pageRows) {
            rows = 0;
            if (AskAtPage() == PageAnswer::Cancel) cancelled = true;
        }
    }
    // A partly filled last page is asked about too, unless viewing was cancelled.
    if (!cancelled && found && rows > 0 && AskAtPage() == PageAnswer::Cancel) cancelled = true;
    // A topic ended by the next one, or a topic never found, waits for Enter or Esc.
    if (ended || (!found && !cancelled)) HitEnter();
    console::EndDirectWrite();
    console::RestoreCursorState();
    layer.AttrSelection = savedSelection;
    CommandServices.MarkStatusLineDirty();
    // The result is true even when viewing was cancelled or the topic is missing; only a file that
    // cannot be opened gives false.
    return true;
}

}  // namespace commands
