// Arbitrary help and text files through the viewer's parser: the lines they
// split into, the topic names and the pieces each line shows; and through
// the viewer itself on a headless screen, topics and pages answered by keys
// that run out.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "commands/text_console.h"
#include "commands/text_viewer.h"
#include "headless_window.h"

using namespace commands;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static HeadlessWindow window;
    static const std::string path = "/tmp/vz_fuzz_help_" + std::to_string(::getpid()) + ".hlp";
    static const bool once = [] {
        StartHeadlessTerminal(window, [] { return 0; });
        return true;
    }();
    (void)once;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : SplitViewerLines(bytes)) {
        if (line.size() > MaxViewerLine) __builtin_trap();
        std::string name;
        if (ViewerTopicName(line, name) &&
            (name.size() > 20 || (!name.empty() && name.back() == ' ')))
            __builtin_trap();
        size_t shown = 0;
        for (const ViewerPiece& p : ViewerLinePieces(line)) shown += p.Bytes.size();
        if (shown > 3 * line.size() + 1) __builtin_trap();
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    FunctionCall call("HELP");
    // The topic is the file's first line, so topic lines are found.
    const std::string topic(bytes.substr(0, std::min<size_t>(bytes.find('\n'), 20)));
    ViewTextFile(call, path, topic.empty() ? topic : topic.substr(topic[0] == '~'), 3);
    return 0;
}
