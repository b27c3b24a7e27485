/*
 * Converts NTP timestamps between their 8-byte big-endian wire form, UTC calendar dates and
 * "dd.mm.yyyy hh:nn:ss" text. Dates pass through Julian day numbers: fromUtc turns a Gregorian
 * date into a day number, subtracts that of 1 January 1900 and scales to seconds, while toCalendar
 * runs the inverse from the seconds alone, so the fraction plays no part in it. now reads the
 * system clock to the millisecond and goes through fromUtc.
 */
#include "netlib/pznet/NtpTimestamp.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// The Julian day number of 1 January 1900.
constexpr std::int64_t kJulian1900 = 2415021;

std::uint32_t readBigEndian(const unsigned char* bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

void writeBigEndian(std::uint32_t value, unsigned char* bytes)
{
    bytes[0] = static_cast<unsigned char>(value >> 24);
    bytes[1] = static_cast<unsigned char>(value >> 16);
    bytes[2] = static_cast<unsigned char>(value >> 8);
    bytes[3] = static_cast<unsigned char>(value);
}

} // namespace

NtpTimestamp NtpTimestamp::fromWire(const unsigned char* bytes)
{
    return {readBigEndian(bytes), readBigEndian(bytes + 4)};
}

void NtpTimestamp::toWire(unsigned char* bytes) const
{
    writeBigEndian(seconds, bytes);
    writeBigEndian(fraction, bytes + 4);
}

std::uint32_t NtpTimestamp::millisecondFraction(int milliseconds)
{
    if (milliseconds < 0 || milliseconds > 999)
        return 0;
    // Scales by 2^32/1000, and the added 500 rounds to the nearest unit: 500 ms gives (500 *
    // 4294967296 + 500) / 1000 = 2147483648, exactly half a second.
    return static_cast<std::uint32_t>((std::uint64_t(milliseconds) * 4294967296ULL + 500) / 1000);
}

NtpTimestamp NtpTimestamp::fromUtc(const Calendar& when, int milliseconds)
{
    // Gregorian date to Julian day number, in whole numbers.
    std::int64_t m = 0;
    std::int64_t y = 0;
    // The year is counted from March, so February and its leap day come last; February 2000
    // becomes m 11 of y 1999.
    if (when.month > 2) {
        m = when.month - 3;
        y = when.year;
    } else {
        m = when.month + 9;
        y = when.year - 1;
    }
    const std::int64_t c = y / 100;
    const std::int64_t r = y - 100 * c;
    // For 1 January 1900: m 10, y 1899, c 18, r 99 give 657436 + 36159 + 306 + 1 + 1721119 =
    // 2415021, which is kJulian1900, so secs is 0.
    const std::int64_t julian = 146097 * c / 4 + 1461 * r / 4 + (153 * m + 2) / 5 + when.day + 1721119;
    const std::int64_t secs = (((julian - kJulian1900) * 24 + when.hour) * 60 + when.minute) * 60 + when.second;
    return {static_cast<std::uint32_t>(secs), millisecondFraction(milliseconds)};
}

NtpTimestamp NtpTimestamp::now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    const std::time_t whole = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    const Calendar when{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
    return fromUtc(when, static_cast<int>(ms % 1000));
}

NtpTimestamp::Calendar NtpTimestamp::toCalendar() const
{
    // Julian day number to Gregorian date, in whole numbers.
    const std::int64_t julian = std::int64_t(seconds / 86400) + kJulian1900;
    // For seconds 0: t 2775607, b 18, a 36465, c 99, e 307, m 10, day 1, so year 1899 turns into 1
    // January 1900 below.
    const std::int64_t t = 4 * julian - 6884477;
    const std::int64_t b = t / 146097;
    const std::int64_t a = (t - 146097 * b) / 4;
    const std::int64_t c = (4 * a + 3) / 1461;
    const std::int64_t e = (4 * a - 1461 * c + 7) / 4;
    const std::int64_t m = (5 * e - 3) / 153;
    Calendar result;
    result.day = static_cast<int>((5 * e - 153 * m + 2) / 5);
    result.year = static_cast<int>(100 * b + c);
    // m counts months from March, so m 10 and 11 are January and February of the following year.
    if (m < 10) {
        result.month = static_cast<int>(m + 3);
    } else {
        result.month = static_cast<int>(m - 9);
        result.year += 1;
    }
    // Day 0 starts at midnight, so the time of day comes straight from the seconds.
    result.hour = static_cast<int>((seconds / 3600) % 24);
    result.minute = static_cast<int>((seconds / 60) % 60);
    result.second = static_cast<int>(seconds % 60);
    return result;
}

std::string NtpTimestamp::toText() const
{
    const Calendar c = toCalendar();
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", c.day, c.month, c.year, c.hour, c.minute,
                  c.second);
    return text;
}
