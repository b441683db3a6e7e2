#include "commands/file_engines.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commands/command_support.h"
#include "commands/text_console.h"
#include "console/file_names.h"
#include "console/file_replace.h"
#include "ftp/file_url_stream.h"
#include "ui/message_box.h"

namespace commands {

namespace {

inline constexpr uint16_t MessageDiskErrorOn = 603;
inline constexpr uint16_t MessageFileNotFound = 611;

FileEngineHooks DefaultFileEngines() {
    FileEngineHooks h;
    h.Write = [](std::FILE* f, const uint8_t* d, size_t n) { return std::fwrite(d, 1, n, f); };
    return h;
}

// Names are UTF-8; folders count as existing so that they can be renamed.
bool Exists(const std::string& name) {
    std::error_code error;
    return !name.empty() && std::filesystem::exists(console::FilePath(name), error);
}

bool UpperEquals(std::string_view a, std::string_view upper) {
    if (a.size() != upper.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != upper[i]) return false;
    }
    return true;
}

}  // namespace

FileEngineHooks FileEngines = DefaultFileEngines();
void ResetFileEngines() {
    FileEngines = DefaultFileEngines();
}

bool DeleteFileCommand(FunctionCall& call, std::string_view name, int mode) {
    // Only files: a folder named here is not erased, even an empty one.
    std::error_code error;
    const auto path = console::FilePath(name);
    const bool ok = !name.empty() && std::filesystem::is_regular_file(path, error) &&
                    std::filesystem::remove(path, error);
    if (mode == 2) {
        call.SetReplyStatus(ok);
    } else if (!ok && mode == 0 && !call.DivertToErrorKey()) {
        ui::LangMessageBoxShort("UNABLE TO DELETE: " + console::ShownName(name));
    }
    return ok;
}

bool RenameFileCommand(FunctionCall& call, std::string_view oldName, std::string_view newName) {
    const std::string from(oldName), to(newName);
    if (!Exists(from)) {
        DivertOrShowMessage(call, MessageFileNotFound, console::ShownName(from));
        return false;
    }
    if (Exists(to)) {
        if (!call.DivertToErrorKey()) ui::LangMessageBoxShort("FILE EXISTS:" + console::ShownName(to));
        return false;
    }
    std::error_code error;
    std::filesystem::rename(console::FilePath(from), console::FilePath(to), error);
    if (error) {
        DivertOrShowMessage(call, MessageDiskErrorOn, "RENAME");
        return false;
    }
    return true;
}

bool CopyFileCommand(FunctionCall& call, std::string_view source, std::string_view target,
                     bool reply, uint8_t form) {
    ftp::UrlFile stream;
    auto fail = [&] {
        // A URL read the user or its bound stopped has told the user so.
        if (reply)
            call.SetReplyStatus(false);
        else if (!ftp::StreamStopped(stream) && !call.DivertToErrorKey())
            ui::LangMessageBoxShort("CAN'T COPY FILE");
        // The user's cancel is no failure of the command: nothing more is told.
        return stream.stopped == ftp::UrlStop::Cancelled && !reply;
    };
    const bool toPrinter = UpperEquals(target, "WPRN");
    const bool url = ftp::IsUrlName(source);
    if (toPrinter) {
        const size_t slash = source.find_last_of(url ? "/" : "\\");
        if (slash != std::string_view::npos)
            TextConsolePort.SetPrintBasePath(source.substr(0, slash + 1));
    }
    // The source is opened (or its fetch started) before the target is made,
    // so a missing source leaves no empty target behind. A URL is copied a
    // piece at a time, whatever its length.
    std::FILE* in = nullptr;
    if (url) {
        ftp::StreamAssign(stream, source);
        if (ftp::StreamReset(stream, 1) != ftp::kIoOk) return fail();
    } else {
        in = console::OpenFile(source, "rb");
        if (in == nullptr) return fail();
        // A copy onto its own source, under any spelling of its name, is refused.
        if (!toPrinter) {
            std::FILE* existing = console::OpenFile(target, "rb");
            const bool same = console::SameOpenFile(in, existing);
            if (existing) std::fclose(existing);
            if (same) {
                std::fclose(in);
                return fail();
            }
        }
    }
    // The target keeps its old content until the copy is whole.
    console::FileReplacement replacement;
    std::FILE* out = nullptr;
    if (!toPrinter) {
        out = replacement.Open(std::string(target));
        if (out == nullptr) {
            if (in) std::fclose(in);
            ftp::StreamClose(stream);
            return fail();
        }
    }
    const size_t block = toPrinter ? 250 : 2048;
    std::vector<uint8_t> buffer(block);
    bool ok = true;
    for (;;) {
        size_t n = 0;
        if (url) {
            // A read that fails is a copy cut short, not the end of the data.
            if (ftp::StreamRead(stream, buffer.data(), block, n) != ftp::kIoOk) ok = false;
        } else {
            n = std::fread(buffer.data(), 1, block, in);
            if (n == 0 && std::ferror(in)) ok = false;
        }
        if (n == 0) break;
        if (toPrinter) {
            if (!TextConsolePort.PrintText(
                    std::string_view(reinterpret_cast<const char*>(buffer.data()), n), form))
                ok = false;
        } else if (FileEngines.Write(out, buffer.data(), n) != n) {
            ok = false;  // a full disk: what was copied is not the file
        }
        TextConsolePort.PollKeyboard();
        if (!ok) break;
    }
    if (in) std::fclose(in);
    ftp::StreamClose(stream);
    // A copy cut short is not the file: the target is left as it was.
    if (out && ok) ok = replacement.Commit();
    if (!ok) return fail();
    if (reply) call.SetReplyStatus(true);
    return true;
}

}  // namespace commands
