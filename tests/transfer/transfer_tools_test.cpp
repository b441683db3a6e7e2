/*
 * Checks the transfer helper functions against fixed inputs and worked results: the XMODEM CRC-16,
 * Kermit CRC, CRC-32 and additive checksum over "123456789"; tick timers that wrap at midnight;
 * splitting paths into directory and name; a day-number calendar from 1900 through 2078 with date
 * spans; conversion between DOS and Unix file times; and octal text. Every test calls free
 * functions directly. The only state kept between calls is the one TickTimer that its own test
 * restarts.
 */
#include "transfer/transfer_tools.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "console/dos_time.h"
#include "transfer/block_checks.h"

namespace transfer {
namespace {

// Reinterprets a C string as bytes for the byte-pointer overloads. Callers pass the length, so the
// terminating NUL is never included.
const uint8_t* Text(const char* s) {
    return reinterpret_cast<const uint8_t*>(s);
}

TEST(BlockChecks, StandardCheckValues) {
    const char* check = "123456789";
    const size_t n = std::strlen(check);

    // The XMODEM CRC is the data followed by two zero bytes from 0; running a
    // good block with its CRC appended gives 0.
    uint16_t crc = UpdateCrc16(Text(check), n, 0);
    crc = UpdateCrc16(uint8_t(0), crc);
    crc = UpdateCrc16(uint8_t(0), crc);
    EXPECT_EQ(crc, 0x31C3);
    uint16_t verify = UpdateCrc16(Text(check), n, 0);
    // The CRC is appended high byte first. Run through the same check in that order, it leaves 0.
    verify = UpdateCrc16(uint8_t(crc >> 8), verify);
    verify = UpdateCrc16(uint8_t(crc & 0xFF), verify);
    EXPECT_EQ(verify, 0);

    uint16_t kermit = 0;
    for (size_t i = 0; i < n; ++i) kermit = UpdateKermitCrc(uint8_t(check[i]), kermit);
    EXPECT_EQ(kermit, 0x2189);

    // Preset to all ones and finished with an XOR of all ones, the CRC-32 gives 0xCBF43926.
    EXPECT_EQ(UpdateCrc32(Text(check), n, 0xFFFFFFFFu) ^ 0xFFFFFFFFu, 0xCBF43926u);
    // A run gives what its bytes give one by one, whatever its length.
    uint8_t run[67];
    // Fills the run with i*37+11 taken modulo 256, so neighbouring bytes differ.
    for (size_t i = 0; i < sizeof run; ++i) run[i] = uint8_t(i * 37 + 11);
    for (size_t length : {size_t(7), size_t(8), size_t(17), sizeof run}) {
        // Both forms start from an arbitrary mid-stream value rather than a preset, so the block
        // form is compared with the byte form as a continuation.
        uint32_t single = 0x12345678u;
        for (size_t i = 0; i < length; ++i) single = UpdateCrc32(run[i], single);
        EXPECT_EQ(UpdateCrc32(run, length, 0x12345678u), single) << length;
    }

    uint16_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = AddToChecksum(uint8_t(check[i]), sum);
    // The digits '1' to '9' are 49 through 57, which add up to 477 = 0x01DD.
    EXPECT_EQ(sum, 0x01DD);
    // 0xFFFF + 2 = 0x10001, and only the low 16 bits, 0x0001, are kept.
    EXPECT_EQ(AddToChecksum(0x02, 0xFFFF), 0x0001);  // wraps at 65536
}

TEST(TickTimers, DeadlinesAcrossMidnight) {
    TickTimer t;
    // Started 10 ticks before midnight for 182 ticks.
    StartTickTimerAt(t, 182, kTicksPerDay - 10);
    EXPECT_FALSE(TickTimerExpiredAt(t, kTicksPerDay - 10));
    EXPECT_FALSE(TickTimerExpiredAt(t, kTicksPerDay));
    // Tick 50 counts as after midnight and not as a time long before the start.
    EXPECT_FALSE(TickTimerExpiredAt(t, 50));
    EXPECT_FALSE(TickTimerExpiredAt(t, 172));
    EXPECT_TRUE(TickTimerExpiredAt(t, 173));
    EXPECT_TRUE(TickTimerExpiredAt(t, 180));

    // Within the day, the plain comparison.
    StartTickTimerAt(t, 18, 1000);
    EXPECT_FALSE(TickTimerExpiredAt(t, 1018));
    EXPECT_TRUE(TickTimerExpiredAt(t, 1019));

    // More than a day is cut to a day.
    StartTickTimerAt(t, 2000000, 500);
    // 2,000,000 ticks is cut to kTicksPerDay, so the expiry lies past the day's range, at 500 +
    // kTicksPerDay. Neither the end of this day nor tick 499 of the next has reached it.
    EXPECT_EQ(t.ExpireTick, 500 + kTicksPerDay);
    EXPECT_FALSE(TickTimerExpiredAt(t, kTicksPerDay));
    EXPECT_FALSE(TickTimerExpiredAt(t, 499));  // the next day

    StartTickTimerAt(t, 100, kTicksPerDay - 5);
    // Started 5 ticks before midnight: at tick 3 of the next day, 5 + 3 = 8 ticks have passed; at
    // kTicksPerDay - 1, 4 have passed.
    EXPECT_EQ(TickTimerElapsedAt(t, 3), 8);
    EXPECT_EQ(TickTimerElapsedAt(t, kTicksPerDay - 1), 4);
}

TEST(TransferNames, PathParts) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
    };
    // The split is at the last backslash, slash or colon. A root separator stays with the
    // directory ("C:\\", "\\", "C:/"), but any other separator before the name is dropped
    // ("C:\\A").
    const Case cases[] = {
        {"C:\\", "C:\\", ""},
        {"NAME", "", "NAME"},
        {"C:\\A\\B.TXT", "C:\\A", "B.TXT"},
        {"C:\\DIR", "C:\\", "DIR"},
        {"C:NAME", "C:", "NAME"},
        {"\\NAME", "\\", "NAME"},
        {"dir/sub/a.txt", "dir/sub", "a.txt"},
        {"C:/a.txt", "C:/", "a.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
        EXPECT_EQ(NamePart(c.path), c.name) << c.path;
    }
    // A 100-character name comes back whole, not cut.
    EXPECT_EQ(NamePart("C:\\A\\" + std::string(100, 'x')), std::string(100, 'x'));
    EXPECT_EQ(AppendBackslash("C:"), "C:");
    EXPECT_EQ(AppendBackslash(""), "");
    EXPECT_EQ(AppendBackslash("C:\\DIR"), "C:\\DIR\\");
    EXPECT_EQ(AppendBackslash("C:\\DIR\\"), "C:\\DIR\\");
    // Letters are upper-cased and '~' is left as it is.
    EXPECT_EQ(UpperCaseName("a.txt~Z"), "A.TXT~Z");
}

TEST(TransferCalendar, DayNumbersRoundTrip) {
    // Day 0 is 1 January 1900. 1900 is no leap year, so 28 February is day 58 and 1 March is day
    // 59. The two-digit year 70 reads as 1970, giving 25567.
    EXPECT_EQ(DayNumberOf(1, 1, 1900), 0);
    EXPECT_EQ(DayNumberOf(28, 2, 1900), 58);
    EXPECT_EQ(DayNumberOf(1, 3, 1900), 59);
    EXPECT_EQ(DayNumberOf(1, 1, 70), 25567);
    // Dates in 2079 and 29 February 1900 have no day number and give kBadDate.
    EXPECT_EQ(DayNumberOf(1, 1, 2079), kBadDate);
    EXPECT_EQ(DayNumberOf(29, 2, 1900), kBadDate);
    EXPECT_EQ(DayNumberOf(29, 2, 2000), DayNumberOf(28, 2, 2000) + 1);
    // Every day of the calendar maps back to itself.
    for (int n = 0; n < DayNumberOf(31, 12, 2078) + 1; ++n) {
        int d, m, y;
        DayNumberToDMY(uint16_t(n), d, m, y);
        ASSERT_EQ(DayNumberOf(d, m, y), n) << d << "." << m << "." << y;
    }
    int d, m, y;
    DayNumberToDMY(kBadDate, d, m, y);
    // kBadDate turns into all zeros for day, month and year.
    EXPECT_EQ(d + m + y, 0);

    uint16_t days;
    int32_t secs;
    // From day 10 at 80000 s to day 12 at 100 s: 86400 - 80000 + 100 = 6500 s into the following
    // day, so 1 whole day and 6500 s.
    DateTimeSpan({10, 80000}, {12, 100}, days, secs);
    EXPECT_EQ(days, 1);
    EXPECT_EQ(secs, 6500);
    DateTimeRec r;
    AddToDateTime({10, 80000}, r, 1, 6500);
    EXPECT_EQ(r.Day, 12);
    EXPECT_EQ(r.Seconds, 100);
    // Subtracting 86400 + 6500 seconds borrows a whole day from the day count and undoes the span.
    AddToDateTime({12, 100}, r, 0, -(86400 + 6500));
    EXPECT_EQ(r.Day, 10);
    EXPECT_EQ(r.Seconds, 80000);
    // The most negative span subtracts whole days and a remainder, no overflow.
    AddToDateTime({30000, 0}, r, 0, INT32_MIN);
    // The totals are compared in int64_t, because the day count in seconds does not fit in 32
    // bits.
    EXPECT_EQ(int64_t(r.Day) * 86400 + r.Seconds, int64_t(30000) * 86400 + INT32_MIN);
}

TEST(TransferFileTimes, DosAndUnixSeconds) {
    struct Case {
        console::DateTime dos;
        int32_t unix;
    };
    const Case cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 315532800},
        {{2004, 1, 10, 13, 37, 4}, 1073741824},  // first date that needs 11 octal digits
        {{2026, 12, 11, 7, 44, 20}, 1796975060},
        {{2000, 2, 29, 23, 59, 58}, 951868798},
    };
    for (const Case& c : cases) {
        int32_t packed;
        // console::PackTime builds the packed DOS time, and each case is checked in both
        // directions.
        console::PackTime(c.dos, packed);
        EXPECT_EQ(DosTimeToUnix(packed), c.unix) << c.unix;
        EXPECT_EQ(UnixToDosTime(c.unix), packed) << c.unix;
    }
    // No valid date in the DOS time: no seconds.
    EXPECT_EQ(DosTimeToUnix(0), 0);
    // Before 1980 the first DOS time, not a wrapped year.
    int32_t first;
    console::PackTime({1980, 1, 1, 0, 0, 0}, first);
    // Unix times before 1980 (0, negative values, and one second before 315532800) all give the
    // first DOS time.
    EXPECT_EQ(UnixToDosTime(0), first);
    EXPECT_EQ(UnixToDosTime(-5), first);
    EXPECT_EQ(UnixToDosTime(315532799), first);
    console::DateTime back;
    // The largest int32 second count still converts to a date in 2038.
    console::UnpackTime(UnixToDosTime(0x7FFFFFFF), back);
    EXPECT_EQ(back.year, 2038);
}

TEST(TransferOctal, TextAndValue) {
    // The text is always twelve digits, padded with zeros: 8 gives "10" and 32 one bits give
    // "37777777777", each behind its leading zeros.
    EXPECT_EQ(OctalText(8), "000000000010");
    EXPECT_EQ(OctalText(0xFFFFFFFFu), "037777777777");
    // Blanks and CR are trimmed from both ends, and the leading zeros go too.
    EXPECT_EQ(TrimNumberText("  0017 \r"), "17");
    struct Case {
        const char* text;
        int32_t value;
    };
    // Any text that is refused gives 0: a digit that is not octal, a blank inside, a value above
    // 31 bits, or 12 significant digits. Leading zeros do not count toward the limit, so the
    // 15-character "000000000000017" is 15.
    const Case cases[] = {
        {" 0017 ", 15},
        {"", 0},
        {"0", 0},
        {"18", 0},                    // not octal
        {"1 7", 0},                   // a blank inside
        {"10000000000", 1073741824},  // 11 digits that fit
        {"17777777777", 0x7FFFFFFF},
        {"20000000000", 0},   // beyond 31 bits
        {"100000000000", 0},  // 12 digits
        {"000000000000017", 15},
    };
    for (const Case& c : cases) EXPECT_EQ(OctalValue(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace transfer
