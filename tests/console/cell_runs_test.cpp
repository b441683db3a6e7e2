/*
 * Checks the console cell-run helpers against a plain cell-by-cell reading: filler searches, the
 * sixteen-wide short-run forms, printable-byte widening, split, join, mask and fill, and blank
 * prefix and suffix counts. Each test sweeps run lengths from zero upward and puts one odd value
 * at every position, or at none. It then compares every output cell with a value worked out
 * directly. Sentinel cells past the run must keep their values. The tests share no state; each
 * builds its own buffers.
 */
#include "console/cell_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace console::cell_runs {
namespace {

// Every length up to a few steps past the widest step, with the one odd cell at
// every place (or none): the stepped loops and their tails must agree with a
// cell-by-cell reading.
constexpr int32_t kMaxLen = 37;

TEST(CellRunsTest, FillerSearchFindsTheOneFillerWhereverItStands) {
    // n of 0 covers the empty run, and at of -1 means no filler at all, so the expected answer is
    // simply at >= 0.
    for (int32_t n = 0; n <= kMaxLen; ++n) {
        for (int32_t at = -1; at < n; ++at) {
            std::vector<char16_t> chars(n, u'a');
            // The attribute half holds the filler's value too: only the character counts.
            std::vector<uint32_t> cells(n, u'a' | (uint32_t{kFiller} << 16));
            if (at >= 0) {
                chars[at] = kFiller;
                // The filler cell gets attribute 7 while every other cell carries kFiller in its
                // high half, so only the low sixteen bits can mark it; a search that read the high
                // half would report a filler in every run.
                cells[at] = kFiller | 0x70000u;
            }
            EXPECT_EQ(AnyFillerChar(chars.data(), n), at >= 0) << n << " " << at;
            EXPECT_EQ(AnyFillerCell(cells.data(), n), at >= 0) << n << " " << at;
        }
    }
}

// The sixteen-wide short-run forms write back the cells past the run: those
// must come out as they went in, for every run length.
TEST(CellRunsTest, ShortRunFormsChangeOnlyTheRunsCells) {
    for (int32_t n = 0; n <= kShortRun; ++n) {
        // at also walks past the run's end, where a filler must not count, hence at < n in the
        // expectation.
        for (int32_t at = -1; at < kShortRun; ++at) {
            char16_t units[kShortRun];
            for (int32_t k = 0; k < kShortRun; ++k) units[k] = static_cast<char16_t>(0x4100 + k);
            std::vector<uint32_t> cells(kShortRun);
            std::vector<uint8_t> flags(kShortRun);
            std::vector<char16_t> chars(kShortRun);
            std::vector<uint16_t> attrs(kShortRun);
            for (int32_t k = 0; k < kShortRun; ++k) {
                // Each cell holds a distinct value so a wrongly written-back cell shows; for k = 1
                // this gives 0xFFFF8000 - 0x10003 = 0xFFFE7FFD.
                cells[k] = 0xFFFF8000u - static_cast<uint32_t>(k) * 0x10003u;
                flags[k] = static_cast<uint8_t>(0x81 + k * 7);
                chars[k] = static_cast<char16_t>(u'a' + k);
                attrs[k] = static_cast<uint16_t>(0x1200 + k);
            }
            if (at >= 0) chars[at] = kFiller;
            // The tuple copies all four vectors before any call, so the tail past n can be
            // compared with what went in.
            const auto before = std::make_tuple(cells, flags, chars, attrs);
            EXPECT_EQ(AnyFillerInShortRun(chars.data(), n), at >= 0 && at < n) << n << " " << at;
            JoinShortRun(units, n, 0xA55A, cells.data());
            MaskShortRun(flags.data(), n, 0xFE);
            PutShortRun(units, n, uint16_t{0x0707}, chars.data(), attrs.data());
            for (int32_t k = 0; k < kShortRun; ++k) {
                const bool in = k < n;
                // Inside the run each cell joins the unit with the high half 0xA55A; for k = 0
                // this gives 0xA55A4100.
                EXPECT_EQ(cells[k], in ? (units[k] | 0xA55A0000u) : std::get<0>(before)[k])
                    << n << " " << k;
                EXPECT_EQ(flags[k], in ? (std::get<1>(before)[k] & 0xFE) : std::get<1>(before)[k])
                    << n << " " << k;
                EXPECT_EQ(chars[k], in ? units[k] : std::get<2>(before)[k]) << n << " " << k;
                EXPECT_EQ(attrs[k], in ? 0x0707 : std::get<3>(before)[k]) << n << " " << k;
            }
        }
    }
}

// Widening printable ASCII gives the characters a byte table that leaves
// ASCII as it is would, and refuses a run with any other byte in it, whatever
// stands past the run.
TEST(CellRunsTest, PrintableWideningMatchesTheTableOrRefuses) {
    char16_t table[256];
    // Bytes below 0x80 map to themselves and the rest to 0x2500 + b, so widening and table
    // translation agree only on ASCII.
    for (int32_t b = 0; b < 256; ++b) table[b] = static_cast<char16_t>(b < 0x80 ? b : 0x2500 + b);
    // Control bytes, DEL and high bytes are each expected to make the run refused.
    const uint8_t odd[] = {0x00, 0x1F, 0x7F, 0x80, 0x9B, 0xFF};
    for (int32_t n = 1; n <= kShortRun; ++n) {
        for (int32_t at = -1; at < kShortRun; ++at) {
            for (uint8_t oddByte : odd) {
                uint8_t bytes[kShortRun];
                for (int32_t k = 0; k < kShortRun; ++k)
                    bytes[k] = static_cast<uint8_t>(0x20 + k * 6);
                if (at >= 0) bytes[at] = oddByte;
                char16_t widened[kShortRun];
                char16_t translated[kShortRun];
                // The '#' fill lets the check show that a refused run writes nothing into the
                // first n cells.
                std::fill(widened, widened + kShortRun, u'#');
                TranslateShortRun(bytes, n, table, translated);
                const bool plain = at < 0 || at >= n;
                ASSERT_EQ(WidenPrintableShortRun(bytes, n, widened), plain) << n << " " << at;
                for (int32_t k = 0; k < n; ++k)
                    EXPECT_EQ(widened[k], plain ? translated[k] : u'#')
                        << n << " " << at << " " << k;
            }
        }
    }
    // Longer runs, in steps whose last one overlaps the one before it.
    for (int32_t n : {16, 17, 31, 32, 47, 80}) {
        for (int32_t at = -1; at <= n; ++at) {
            for (uint8_t oddByte : odd) {
                // One byte more than the run is allocated, so at == n places the odd byte just
                // past the run, where it must be ignored.
                std::vector<uint8_t> bytes(static_cast<size_t>(n) + 1);
                // k % 95 keeps every byte in 0x20..0x7E, so a plain run always widens.
                for (int32_t k = 0; k <= n; ++k) bytes[k] = static_cast<uint8_t>(0x20 + k % 95);
                if (at >= 0) bytes[at] = oddByte;
                std::vector<char16_t> widened(static_cast<size_t>(n));
                const bool plain = at < 0 || at >= n;
                ASSERT_EQ(WidenPrintableRun(bytes.data(), n, widened.data()), plain)
                    << n << " " << at;
                for (int32_t k = 0; k < n && plain; ++k)
                    EXPECT_EQ(widened[k], table[bytes[k]]) << n << " " << k;
            }
        }
    }
}

TEST(CellRunsTest, SplitJoinMaskAndFillTouchExactlyTheirCells) {
    for (int32_t n = 0; n <= kMaxLen; ++n) {
        // The extra cell at index n stays 0xDEADBEEF and is checked after every step to show
        // nothing writes past the run.
        std::vector<uint32_t> cells(n + 1, 0xDEADBEEF);
        for (int32_t k = 0; k < n; ++k)
            cells[k] = 0xFFFF8000u - static_cast<uint32_t>(k) * 0x10003u;
        std::vector<char16_t> chars(n + 1, u'#');
        std::vector<uint16_t> attrs(n + 1, 0x1234);
        SplitCells(cells.data(), n, chars.data(), attrs.data());
        for (int32_t k = 0; k < n; ++k) {
            // Splitting puts the low sixteen bits of each cell in chars and the high sixteen in
            // attrs.
            EXPECT_EQ(chars[k], static_cast<char16_t>(cells[k])) << n << " " << k;
            EXPECT_EQ(attrs[k], static_cast<uint16_t>(cells[k] >> 16)) << n << " " << k;
        }
        EXPECT_EQ(chars[n], u'#');
        EXPECT_EQ(attrs[n], 0x1234);

        std::vector<uint32_t> joined(n + 1, 0xDEADBEEF);
        JoinCells(chars.data(), n, 0xA55A, joined.data());
        std::vector<uint8_t> bytes(n + 1, 0x3C);
        for (int32_t k = 0; k < n; ++k) bytes[k] = static_cast<uint8_t>(k * 37);
        // The expected byte is (b & 0xF0) | 0x05; for k = 3, 111 = 0x6F becomes 0x65.
        MaskBytes(bytes.data(), n, 0xF0, 0x05);
        for (int32_t k = 0; k < n; ++k) {
            EXPECT_EQ(joined[k], chars[k] | 0xA55A0000u) << n << " " << k;
            EXPECT_EQ(bytes[k], ((k * 37) & 0xF0) | 0x05) << n << " " << k;
        }
        EXPECT_EQ(joined[n], 0xDEADBEEFu);
        EXPECT_EQ(bytes[n], 0x3C);

        Fill16(chars.data(), n, char16_t{0xFEDC});
        Fill32(cells.data(), n, 0x89ABCDEFu);
        for (int32_t k = 0; k < n; ++k) {
            EXPECT_EQ(chars[k], 0xFEDC);
            EXPECT_EQ(cells[k], 0x89ABCDEFu);
        }
        EXPECT_EQ(chars[n], u'#');
        EXPECT_EQ(cells[n], 0xDEADBEEFu);

        FillCharsAttrs(chars.data(), attrs.data(), n, u' ', uint16_t{0x4321});
        // Besides writing the cell value, this call is expected to zero the flag bytes, checked
        // against their 0x3C sentinel.
        FillCellsClearFlags(cells.data(), bytes.data(), n, 0x00170020u);
        for (int32_t k = 0; k < n; ++k) {
            EXPECT_EQ(chars[k], u' ');
            EXPECT_EQ(attrs[k], 0x4321);
            EXPECT_EQ(cells[k], 0x00170020u);
            EXPECT_EQ(bytes[k], 0);
        }
        EXPECT_EQ(chars[n], u'#');
        EXPECT_EQ(attrs[n], 0x1234);
        EXPECT_EQ(cells[n], 0xDEADBEEFu);
        EXPECT_EQ(bytes[n], 0x3C);
    }
}

TEST(CellRunsTest, BlankRunsStopAtTheFirstCellThatDiffers) {
    // A blank cell is a space carrying kAttr; anything else ends a blank run.
    constexpr uint16_t kAttr = 0x17;
    // A cell differs by its character, by its attribute, or by both.
    const struct {
        char16_t Ch;
        uint16_t Attr;
    } odd[] = {{u'x', kAttr}, {u' ', 0x71}, {u'x', 0x71}};
    for (const auto& o : odd) {
        for (int32_t n = 0; n <= kMaxLen; ++n) {
            for (int32_t first = -1; first < n; ++first) {
                // last is either first, giving a single odd cell, or n - 1, giving odd cells at
                // both ends so prefix and suffix come from different cells.
                for (int32_t last : {first, n - 1}) {
                    std::vector<char16_t> chars(n, u' ');
                    std::vector<uint16_t> attrs(n, kAttr);
                    if (first >= 0) {
                        chars[first] = chars[last] = o.Ch;
                        attrs[first] = attrs[last] = o.Attr;
                    }
                    // With no odd cell both counts are the whole run; otherwise, for n = 5, first
                    // = 1, last = 4, the prefix is 1 and the suffix 0.
                    const int32_t prefix = first < 0 ? n : first;
                    const int32_t suffix = first < 0 ? n : n - 1 - last;
                    EXPECT_EQ(BlankPrefix(chars.data(), attrs.data(), n, kAttr), prefix)
                        << n << " " << first << " " << last;
                    EXPECT_EQ(BlankSuffix(chars.data(), attrs.data(), n, kAttr), suffix)
                        << n << " " << first << " " << last;
                }
            }
        }
    }
}

}  // namespace
}  // namespace console::cell_runs
