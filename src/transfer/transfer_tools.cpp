/*
 * Implements the toolbox the transfer engines share: deadlines on the tick clock, path splitting,
 * a day-number calendar, conversion between DOS packed times and seconds since 1970, and octal
 * text. Each timer function has an "At" form that takes the clock reading; the plain forms pass
 * console::BiosTicks() to it. The calendar functions build on one another: DayNumberOf and
 * DayNumberToDMY are inverses, and the file-time conversions go through them by way of UnixOf, so
 * the calendar's 1900 to 2078 range bounds which times convert.
 */
#include "transfer/transfer_tools.h"

#include "console/dos_time.h"
#include "console/system_services.h"
#include "console/tick_clock.h"

namespace transfer {

// ---- timers ----

void StartTickTimerAt(TickTimer& timer, int32_t ticks, int32_t now) {
    // The cap keeps ExpireTick within one day of the start, which is the most the single midnight
    // correction in TickTimerExpiredAt can handle.
    if (ticks > kTicksPerDay) ticks = kTicksPerDay;
    timer.StartTick = now;
    timer.ExpireTick = now + ticks;
}

// Example: started at kTicksPerDay - 10 for 20 ticks, ExpireTick is kTicksPerDay + 10. After
// midnight, a reading of 5 lifts to kTicksPerDay + 5 and has not expired, while a reading of 11
// has.
bool TickTimerExpiredAt(const TickTimer& timer, int32_t now) {
    if (now > timer.ExpireTick) return true;
    // A reading below StartTick can only come after the clock wrapped past midnight.
    if (now >= timer.StartTick) return false;
    // The clock passed midnight since the start: lift it by one day.
    return now + kTicksPerDay > timer.ExpireTick;
}

int32_t TickTimerElapsedAt(const TickTimer& timer, int32_t now) {
    if (now >= timer.StartTick) return now - timer.StartTick;
    // Example: started at kTicksPerDay - 10 and read at 5 after midnight, this gives 5 + 10 = 15
    // ticks.
    return now + (kTicksPerDay - timer.StartTick);
}

void StartTickTimer(TickTimer& timer, int32_t ticks) {
    StartTickTimerAt(timer, ticks, console::BiosTicks());
}
bool TickTimerExpired(const TickTimer& timer) {
    return TickTimerExpiredAt(timer, console::BiosTicks());
}
int32_t TickTimerElapsed(const TickTimer& timer) {
    return TickTimerElapsedAt(timer, console::BiosTicks());
}

// ---- names ----

namespace {
// "/" counts too: the system accepts it in paths as well as "\\".
bool IsDelimiter(char c) {
    return c == ':' || c == '\\' || c == '/';
}
// Position of the last delimiter, or npos.
size_t LastDelimiter(std::string_view s) {
    // Counting i down from size() and reading i - 1 keeps the unsigned index from wrapping below
    // zero.
    for (size_t i = s.size(); i > 0; --i)
        if (IsDelimiter(s[i - 1])) return i - 1;
    return std::string_view::npos;
}
}  // namespace

std::string UpperCaseName(std::string_view s) {
    std::string out(s);
    // Only ASCII letters change; every other byte, including those of multibyte characters, is
    // kept as it is.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string AppendBackslash(std::string_view s) {
    std::string out(s);
    // Empty text stays empty rather than becoming "\", and text already ending in "/" gets nothing
    // added.
    if (!out.empty() && !IsDelimiter(out.back())) out += '\\';
    return out;
}

std::string DirectoryPart(std::string_view s) {
    const size_t at = LastDelimiter(s);
    if (at == std::string_view::npos) return {};
    // "\NAME" gives "\", so the root is kept. This test also guarantees that s[at - 1] below is
    // read only when at > 0.
    if (at == 0) return std::string(s.substr(0, 1));
    // A drive stays a drive: C:\ and C: keep their delimiter, so that the
    // name appended later is rebuilt on the same drive.
    if (s[at] == ':' || s[at - 1] == ':') return std::string(s.substr(0, at + 1));
    // "C:\NAME" gives "C:\" through the drive test above, "C:NAME" gives "C:", and "C:\DIR\NAME"
    // gives "C:\DIR" here.
    return std::string(s.substr(0, at));
}

std::string NamePart(std::string_view s) {
    const size_t at = LastDelimiter(s);
    // Whole, however long: a name cut short is another file's name.
    return std::string(at == std::string_view::npos ? s : s.substr(at + 1));
}

// ---- calendar ----

namespace {
int FullYear(int year) {
    // 85 becomes 1985. Years from 100 to 1899 pass through unchanged and then fail DateValid.
    return year < 100 ? 1900 + year : year;
}
}  // namespace

bool LeapYear(int year) {
    year = FullYear(year);
    // 1900 is not a leap year because it is divisible by 100 but not by 400, while 2000 is.
    return year % 4 == 0 && year % 4000 != 0 && (year % 100 != 0 || year % 400 == 0);
}

int MonthLength(int month, int year) {
    switch (month) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            return LeapYear(year) ? 29 : 28;
        default:
            // A month outside 1..12 gives 0, so no day can fit in it.
            return 0;
    }
}

bool DateValid(int day, int month, int year) {
    year = FullYear(year);
    // The last valid date, 31 December 2078, comes out as day 65378, which keeps every valid day
    // number below kBadDate.
    return day >= 1 && year >= 1900 && year <= 2078 && month >= 1 && month <= 12 &&
           day <= MonthLength(month, year);
}

uint16_t DayNumberOf(int day, int month, int year) {
    year = FullYear(year);
    if (!DateValid(day, month, year)) return kBadDate;
    // The March-based formula below would need year 1899 for January and February 1900, so those
    // months are counted directly: 1 January is 0, 1 February is 31 and 28 February is 58.
    if (year == 1900 && month < 3) return uint16_t(month == 1 ? day - 1 : day + 30);
    int m = month - 3;
    // Counting the year from March puts the leap day last, so January and February become months
    // 10 and 11 of the year before.
    if (month < 3) {
        m = month + 9;
        --year;
    }
    const int y = year - 1900;
    // Example: 1 January 1970 gives m = 10 and y = 69, so 306 + 25202 + 1 + 58 = 25567, which is
    // kEpochDay.
    return uint16_t(((153 * m + 2) / 5 + (1461 * y) / 4 + day + 58) & 0xFFFF);
}

void DayNumberToDMY(uint16_t number, int& day, int& month, int& year) {
    if (number == kBadDate) {
        day = month = year = 0;
        return;
    }
    // Days 0 to 58 mirror the special case in DayNumberOf, and day 59 is 1 March 1900.
    if (number <= 58) {
        year = 1900;
        if (number < 31) {
            month = 1;
            day = number + 1;
        } else {
            month = 2;
            day = number - 30;
        }
        return;
    }
    int t = number - 59;  // days since 1 March 1900
    // Example: day 25567 gives t = 25508, then y = 69 and t = 306, then m = 10 and day 1. Since m
    // >= 10, the result is month 1 of 1970.
    const int y = (4 * t + 3) / 1461;
    t -= (1461 * y) / 4;
    const int m = (5 * t + 2) / 153;
    day = t - (153 * m + 2) / 5 + 1;
    if (m < 10) {
        month = m + 3;
        year = 1900 + y;
    } else {
        month = m - 9;
        year = 1901 + y;
    }
}

int32_t HMSToSeconds(int hour, int minute, int second) {
    // Overflowing fields carry over and the total wraps at the day: hour 24 counts as 0, and
    // 23:59:60 gives 0.
    return ((hour % 24) * 3600 + minute * 60 + second) % kSecondsPerDay;
}

void SecondsToHMS(int32_t t, int& hour, int& minute, int& second) {
    // Negative input, including kBadTime, gives 00:00:00.
    if (t < 0) {
        hour = minute = second = 0;
        return;
    }
    t %= kSecondsPerDay;
    hour = t / 3600;
    minute = (t % 3600) / 60;
    second = t % 60;
}

void DateTimeSpan(const DateTimeRec& a, const DateTimeRec& b, uint16_t& days, int32_t& seconds) {
    // Taking the earlier record first keeps the difference from going negative; equal records give
    // 0 days and 0 seconds.
    const bool aFirst = a.Day < b.Day || (a.Day == b.Day && a.Seconds <= b.Seconds);
    const DateTimeRec& early = aFirst ? a : b;
    const DateTimeRec& late = aFirst ? b : a;
    int32_t d = late.Day - early.Day;
    int32_t s = late.Seconds - early.Seconds;
    // Borrowing a day: day 10 at 80000 s and day 11 at 100 s give d = 1 and s = -79900, which
    // becomes 0 days and 6500 s.
    if (s < 0) {
        s += kSecondsPerDay;
        --d;
    }
    days = uint16_t(d);
    seconds = s;
}

void AddToDateTime(const DateTimeRec& a, DateTimeRec& result, uint16_t days, int32_t seconds) {
    int32_t d = int32_t(a.Day) + days;
    int32_t s = a.Seconds;
    if (seconds >= 0) {
        // Example: s = 80000 plus 90000 seconds adds 3600 to s and 1 to d, giving 83600 s.
        s += seconds % kSecondsPerDay;
        d += seconds / kSecondsPerDay;
        if (s >= kSecondsPerDay) {
            s -= kSecondsPerDay;
            ++d;
        }
    } else {
        // The negation is done in 64 bits because negating INT32_MIN does not fit in 32. Example:
        // s = 100 minus 200 seconds borrows a day and gives 86300 s on the day before.
        const int64_t back = -int64_t(seconds);
        d -= int32_t(back / kSecondsPerDay);
        const int32_t rest = int32_t(back % kSecondsPerDay);
        if (rest > s) {
            --d;
            s += kSecondsPerDay;
        }
        s -= rest;
    }
    result.Day = uint16_t(d);
    result.Seconds = s;
}

// ---- file times ----

namespace {

// 1 January 1970, as a day number.
constexpr int32_t kEpochDay = 25567;
// The first and last DOS date-times that the calendar holds.
constexpr int32_t kFirstDosTime = (1 << 21) | (1 << 16);  // 1 January 1980, 00:00:00

// Returns -1 for a date the calendar rejects. Dates before 1970 also come out negative, so callers
// treat any negative result as unusable.
int64_t UnixOf(int year, int month, int day, int hour, int minute, int second) {
    const uint16_t d = DayNumberOf(day, month, year);
    if (d == kBadDate) return -1;
    return (int64_t(d) - kEpochDay) * kSecondsPerDay + HMSToSeconds(hour, minute, second);
}

}  // namespace

int32_t DosTimeToUnix(int32_t dosTime) {
    console::DateTime t;
    console::UnpackTime(dosTime, t);
    // DayNumberOf checks only the date, so the time fields are checked here.
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return 0;
    const int64_t s = UnixOf(t.year, t.month, t.day, t.hour, t.minute, t.second);
    return s < 0 || s > 0x7FFFFFFF ? 0 : int32_t(s);
}

int32_t UnixToDosTime(int32_t seconds) {
    const int64_t first = UnixOf(1980, 1, 1, 0, 0, 0);
    // Any value that passes this test is positive, so the division and remainder below need no
    // rounding correction for negatives.
    if (seconds < first) return kFirstDosTime;
    int64_t day = kEpochDay + seconds / kSecondsPerDay;
    int32_t rest = seconds % kSecondsPerDay;
    if (day >= kBadDate) {
        // Beyond the calendar: the last second of its last day.
        day = kBadDate - 1;
        rest = kSecondsPerDay - 1;
    }
    console::DateTime t;
    int d, m, y, hh, mm, ss;
    DayNumberToDMY(uint16_t(day), d, m, y);
    SecondsToHMS(rest, hh, mm, ss);
    t.year = uint16_t(y);
    t.month = uint16_t(m);
    t.day = uint16_t(d);
    t.hour = uint16_t(hh);
    t.minute = uint16_t(mm);
    t.second = uint16_t(ss);
    int32_t packed = 0;
    console::PackTime(t, packed);
    return packed;
}

int32_t UnixTimeNow() {
    uint16_t year, month, day, hour, minute, second, ms;
    console::GetDate(year, month, day);
    console::GetTime(hour, minute, second, ms);
    const int64_t s = UnixOf(year, month, day, hour, minute, second);
    // The same rule as DosTimeToUnix applies: a result below 0 or beyond 32 bits gives 0.
    return s < 0 || s > 0x7FFFFFFF ? 0 : int32_t(s);
}

// ---- octal text ----

std::string OctalText(uint32_t value) {
    std::string out(12, '0');
    // The loop stops once the value runs out, so the leading positions keep their '0'. Example: 8
    // gives "000000000010".
    for (int i = 11; i >= 0 && value != 0; --i) {
        out[size_t(i)] = char('0' + (value & 7));
        value >>= 3;
    }
    return out;
}

// Example: " 00000000017\0" gives "17". Text made only of zeros gives "", which OctalValue reads
// as 0.
std::string TrimNumberText(std::string_view s) {
    while (!s.empty() && uint8_t(s.back()) < 33) s.remove_suffix(1);
    while (!s.empty() && (uint8_t(s.front()) < 33 || s.front() == '0')) s.remove_prefix(1);
    return std::string(s);
}

int32_t OctalValue(std::string_view s) {
    const std::string digits = TrimNumberText(s);
    // Eleven octal digits need at most 33 bits, so the 64-bit value below cannot overflow.
    if (digits.size() > 11) return 0;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '7') return 0;
        value = value * 8 + (c - '0');
    }
    // Example: "37777777777" is 0xFFFFFFFF and gives 0.
    return value > 0x7FFFFFFF ? 0 : int32_t(value);
}

}  // namespace transfer
