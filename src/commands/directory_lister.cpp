/*
 * Lists the files that match a pattern on the text console as framed cells of 26 columns, paged to
 * fit the screen, and lets the user pick one through the console's menu. DirectoryCommand saves
 * the cursor and direct-write state around BrowseDirectory. BrowseDirectory clears the screen and
 * calls ShowDirectory again as long as the pick ends in a backslash, so choosing a folder enters
 * it. ShowDirectory keeps its search record open across pages and raises the caret hold on entry;
 * its finish step closes the search and lowers the hold on each of its three ways out.
 */
#include "commands/directory_lister.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "commands/command_services.h"
#include "commands/interpreter.h"
#include "commands/text_console.h"
#include "console/console_primitives.h"
#include "console/file_search.h"
#include "console/messages.h"
#include "console/system_services.h"

namespace commands {

namespace {

// A cell is a bar, 13 name columns, a space, 10 size columns and a closing bar: 1 + 13 + 1 + 10 +
// 1 = 26.
inline constexpr int32_t CellWidth = 26;
inline constexpr uint16_t MessageFree = 804;
inline constexpr uint16_t MessageDirSize = 805;
inline constexpr uint16_t MessageContinued = 806;

// Box-drawing bytes of code page 437.
inline constexpr char Vertical = '\xB3', Horizontal = '\xC4', TopLeft = '\xDA', TopRight = '\xBF',
                      BottomLeft = '\xC0', BottomRight = '\xD9';

void WriteBox(std::string_view bytes) {
    console::WriteScreenStr(bytes, 437);
}

void Frame(int32_t cells, char left, char right) {
    std::string line;
    // Each cell's piece of frame is also 26 bytes, a corner, 24 bars and a corner, so the frame
    // lines up with the cells.
    for (int32_t c = 0; c < cells; ++c) line += left + std::string(24, Horizontal) + right;
    WriteBox(line);
    console::WriteString("\r\n");
}

// The folder is the pattern up to and including its last slash or backslash, or "." when it has
// none: "C:\DATA\*.TXT" asks about "C:\DATA\". A failed query gives -1.
int64_t FreeBytes(const std::string& pattern) {
    std::error_code error;
    std::string folder = pattern;
    const size_t cut = folder.find_last_of("\\/");
    folder = cut == std::string::npos ? "." : folder.substr(0, cut + 1);
    const auto space = std::filesystem::space(folder, error);
    return error ? -1 : static_cast<int64_t>(space.available);
}

std::string Upper(std::string text) {
    UpperCaseAscii(text);
    return text;
}

// The name a cell shows: the short name when the entry has one that differs
// from its name other than in letter case.
std::string ShownName(const console::SearchRec& rec) {
    if (rec.ShortName.empty() || Upper(rec.ShortName) == Upper(rec.Name)) return rec.Name;
    return rec.ShortName;
}

}  // namespace

std::string ListingNumber(int64_t value) {
    std::string text = std::to_string(value);
    // 1234567 becomes "1234,567" and, now 8 characters long, "1,234,567"; 12345 becomes "12,345"
    // and, at 6 characters, gets no second comma.
    if (text.size() > 3) text.insert(text.size() - 3, ",");
    if (text.size() > 7) text.insert(text.size() - 7, ",");
    // Not cut: a cut number would show a wrong value.
    return text;
}

int32_t ListingCellsPerRow(int32_t screenWidth) {
    // A width of 80 gives 3 cells (78 columns); a width of 20 gives 0, raised to 1.
    return std::max(1, screenWidth / CellWidth);
}

void ShowDirectory(std::string_view patternText, std::string& picked) {
    auto& layer = console::ConsoleLayer;
    ++layer.CaretHold;
    picked.clear();
    layer.AttrSelection = 0;
    // The pattern keeps its case for the search (case-sensitive file
    // systems); the header shows it in upper case.
    std::string pattern = console::FExpand(std::string(patternText));
    // An empty pattern, a bare drive or a folder path lists everything in that place.
    if (pattern.empty() || pattern.back() == ':' || pattern.back() == '\\' || pattern.back() == '/')
        pattern += "*.*";
    console::SearchRec rec;
    console::FindFirst(pattern, console::faDirectory, rec);
    // A "." entry that comes first is skipped.
    if (console::dosState.DosError == 0 && rec.Name == ".") console::FindNext(rec);
    std::string folder, name, ext;
    console::FSplit(pattern, folder, name, ext);
    const auto finish = [&] {
        console::FindClose(rec);
        --layer.CaretHold;
    };
    if (console::dosState.DosError != 0) {
        TextConsolePort.ShowStatusMessage("NO FILES: " + Upper(pattern));
        finish();
        return;
    }
    // A folder named without wildcards is not listed: it is returned with "\" added, so
    // BrowseDirectory lists its contents on the next round.
    if ((rec.Attr & console::faDirectory) && pattern.find_first_of("?*") == std::string::npos) {
        picked = pattern + "\\";
        finish();
        return;
    }
    const int32_t cells = ListingCellsPerRow(layer.ScreenWidth);
    // Cells stop three rows above the last screen row, leaving room for the bottom frame, but
    // never above row 5.
    const int32_t lastRow = std::max(5, layer.LastRow - 3);
    console::WriteString("Directory of " + Upper(pattern) + "\r\n");
    console::WriteString(console::GetMessageText(MessageFree, true) +
                         ListingNumber(FreeBytes(pattern)) + "\r\n");
    Frame(cells, TopLeft, TopRight);
    // The cells start below the frame: row 4, unless a long folder name
    // wrapped the header onto more rows.
    const int32_t menuTop = layer.CursorRow;
    bool entriesLeft = true;
    for (;;) {
        // The whole name of each cell on this page, by its row and column,
        // for the pick: a cell may show a cut or a short name.
        std::map<std::pair<int32_t, int32_t>, std::string> shown;
        while (entriesLeft && layer.CursorRow < lastRow) {
            const std::string suffix = (rec.Attr & console::faDirectory) ? "\\" : "";
            // The column index is counted from the cursor before the cell is written: column 1
            // gives 0 and column 27 gives 1.
            shown[{layer.CursorRow, (layer.CursorCol - 1) / CellWidth}] = rec.Name + suffix;
            std::string cellName = ShownName(rec) + suffix;
            // A longer name is cut so that the cells stay where the menu
            // looks for them.
            cellName.resize(13, ' ');
            std::string size = (rec.Attr & console::faDirectory)
                                   ? console::GetMessageText(MessageDirSize, true)
                                   : ListingNumber(rec.Size);
            if (size.size() < 10) size.insert(0, 10 - size.size(), ' ');
            WriteBox(std::string(1, Vertical));
            console::WriteString(cellName + " " + size);
            WriteBox(std::string(1, Vertical));
            // With 3 cells the cursor stands at column 79 after the third one, past 78, so the row
            // is ended.
            if (layer.CursorCol > cells * CellWidth) console::WriteString("\r\n");
            console::FindNext(rec);
            entriesLeft = console::dosState.DosError == 0;
        }
        // A part-filled last row is padded with empty framed cells, each bar 24 columns past the
        // one before, so the bottom frame closes evenly.
        if (layer.CursorCol > 1) {
            while (layer.CursorCol <= cells * CellWidth) {
                WriteBox(std::string(1, Vertical));
                console::GotoRowCol(layer.CursorRow, layer.CursorCol + 24);
                WriteBox(std::string(1, Vertical));
            }
            console::WriteString("\r\n");
        }
        Frame(cells, BottomLeft, BottomRight);
        std::string choice;
        int32_t pickColumn = -1, pickRow = -1;
        // The menu is shown again until it returns a choice; any other key is read and thrown
        // away.
        for (;;) {
            choice.clear();
            TextConsolePort.MenuSelect(2, CellWidth - 1, menuTop,
                                       std::max(menuTop, layer.CursorRow - 2), cells, 13, 0, true,
                                       choice, pickColumn, pickRow);
            if (!choice.empty()) break;
            TextConsolePort.GetKey();  // the typed character is dropped
        }
        if (choice == "\x1b") break;
        // These two choices turn the page: the next page goes on from the entry the search stands
        // at. With no entries left, the listing ends with nothing picked.
        if (choice == "\x01I" || choice == "\x01Q") {
            if (!entriesLeft) break;
            console::GotoRowCol(2, 1);
            console::WriteString(console::GetMessageText(MessageContinued, true));
            console::ClrEol();
            console::GotoRowCol(menuTop, 1);
            console::ClrEos();
            continue;
        }
        while (!choice.empty() && choice.back() == ' ') choice.pop_back();
        // The pick is the whole name of the cell chosen.
        std::string full = choice;
        // The menu's row is counted from the first cell row. With no recorded cell there, the
        // trimmed text of the menu is used.
        const auto cell = shown.find({menuTop + pickRow, pickColumn});
        if (cell != shown.end()) full = cell->second;
        for (char& c : full)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // The folder comes from splitting the expanded pattern, so the pick is a whole path.
        picked = folder + full;
        break;
    }
    finish();
}

void BrowseDirectory(std::string_view patternText, std::string& picked) {
    std::string pattern(patternText);
    do {
        console::ConsoleLayer.StatusMode = false;
        console::ClrScr();
        console::GotoRowCol(1, 1);
        ShowDirectory(pattern, picked);
        pattern = picked;
    } while (!pattern.empty() && pattern.back() == '\\');
    picked = pattern;
}

std::string DirectoryCommand(std::string_view pattern) {
    const console::KeepSavedCursorState keep;
    console::SaveCursorState();
    console::BeginDirectWrite();
    std::string picked;
    BrowseDirectory(pattern.substr(0, 255), picked);
    console::EndDirectWrite();
    console::RestoreCursorState();
    // The listing has drawn over the screen, so the status line is drawn again.
    CommandServices.MarkStatusLineDirty();
    return picked;
}

}  // namespace commands
