#pragma once

#include <cstdint>
#include <string>

// An NTP time value: seconds since 1 January 1900 00:00:00 UTC and the fraction of a second in units of
// 2^-32 s. On the wire: 8 bytes, the seconds and then the fraction, each big-endian.
struct NtpTimestamp
{
    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0;

    struct Calendar
    {
        int year = 1900;
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
        int second = 0;
    };

    static NtpTimestamp fromWire(const unsigned char* bytes);
    void toWire(unsigned char* bytes) const;

    // The timestamp of a UTC date and time; exact from 1900 to 7 February 2036 06:28:15.
    static NtpTimestamp fromUtc(const Calendar& when, int milliseconds);
    // The system's current UTC time.
    static NtpTimestamp now();

    // The UTC date and time, cut to the whole second.
    Calendar toCalendar() const;
    // "dd.mm.yyyy hh:nn:ss"
    std::string toText() const;

    // The fraction of a second that the milliseconds make, rounded to the nearest unit.
    static std::uint32_t millisecondFraction(int milliseconds);
};
