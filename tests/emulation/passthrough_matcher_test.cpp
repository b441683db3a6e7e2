// The end-sequence matcher of passthrough print, fed a byte at a time, so a
// sequence split between two reads of the connection is found the same way.
#include <gtest/gtest.h>

#include <string>

#include "emulation/operations/passthrough_print.h"

namespace emulation {
namespace {

struct MatchCase {
    const char* Name;
    std::string End, SecondEnd;
    std::string Stream;
    std::string Printed;  // what the matcher releases before the end
    size_t EndsAt;        // bytes taken up to and including the end; npos: no end
};

TEST(PassthroughMatcher, FindsTheEndAndReleasesEverythingElse) {
    const MatchCase cases[] = {
        {"end alone", "\x1b[4i", "", "\x1b[4i", "", 4},
        {"near miss", "\x1b[4i", "", "\x1b[4x\x1b[4i", "\x1b[4x", 8},
        {"restart on ESC", "\x1b[4i", "", "\x1b[\x1b[4i", "\x1b[", 6},
        {"held at the stream's end", "\x1b[4i", "", "ab\x1b[4", "", std::string::npos},
        {"one-byte end", "\x14", "", "x\x14y", "", 2},
        {"either end in mode 3", "\x1b[?4i", "\x1b[4i", "\x1b[?4x\x1b[4i", "\x1b[?4x", 9},
        {"second end's prefix held", "\x1b[?4i", "\x1b[4i", "\x1b[?4i", "", 5},
        {"no end sequence", "", "", "\x1b[4i", "", std::string::npos},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        PassthroughMatcher m;
        m.End = c.End;
        m.SecondEnd = c.SecondEnd;
        std::string released;
        size_t endedAt = std::string::npos;
        for (size_t i = 0; i < c.Stream.size(); ++i) {
            const auto step = m.Feed(static_cast<uint8_t>(c.Stream[i]), released);
            if (step == PassthroughMatcher::Step::Done) {
                endedAt = i + 1;
                break;
            }
            EXPECT_LE(m.Match.size(), std::max(c.End.size(), c.SecondEnd.size()));
        }
        EXPECT_EQ(endedAt, c.EndsAt);
        EXPECT_EQ(released, c.Printed);
    }
}

}  // namespace
}  // namespace emulation
