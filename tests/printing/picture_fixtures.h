#pragma once
// Picture files made by ImageMagick and Pillow in a private folder, and the
// pixels those tools decode, for the picture readers' tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "printing/pictures/packed_dib.h"
#include "../common/file_contents.h"

namespace picture_fixtures {

inline std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    return test_files::ReadFileBytes(path);
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string MakeTempDir() {
    char name[] = "/tmp/vz_pictures_XXXXXX";
    const char* made = mkdtemp(name);
    return made ? made : "";
}

// A PNM file's pixels as RGB triples (P5 grey widened, P6 as it is).
struct Pnm {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
inline Pnm ParsePnm(const std::string& data) {
    Pnm p;
    int maxValue = 0;
    char kind[3] = {};
    int used = 0;
    if (std::sscanf(data.c_str(), "%2s %d %d %d%n", kind, &p.width, &p.height, &maxValue, &used) != 4)
        return p;
    const size_t start = static_cast<size_t>(used) + 1;
    const size_t count = static_cast<size_t>(p.width) * p.height;
    const bool grey = std::string(kind) == "P5";
    if (data.size() < start + count * (grey ? 1 : 3)) return Pnm{};
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            p.rgb.push_back(static_cast<uint8_t>(data[start + (grey ? i : 3 * i + c)]));
    return p;
}

// The picture's pixels, top row first, as RGB triples.
inline std::vector<uint8_t> DibRgb(const printing::PackedDib& dib) {
    std::vector<uint8_t> rgb;
    const auto h = dib.Header();
    for (int y = 0; y < std::abs(h.Height); ++y)
        for (int x = 0; x < h.Width; ++x) {
            const printing::Rgb c = printing::DibPixel(dib, x, y);
            rgb.insert(rgb.end(), {c.Red, c.Green, c.Blue});
        }
    return rgb;
}

// Largest difference of one channel between two pixel lists of equal size.
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

}  // namespace picture_fixtures
