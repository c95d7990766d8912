/*
 * Turns a result cell's text into the C types an ODBC application binds, and into the text it
 * reads through SQL_C_CHAR. convertCell checks the target with cellConvertsTo, then dispatches on
 * the C type to a writer for integers, floating point, dates, timestamps or text; each writer
 * fills the target and its length indicator and returns a CellStatus, which cellStatusInfo maps to
 * an SQLSTATE, return code and message. Numbers go through cellScanNumber, which keeps a 64-bit
 * magnitude with sign, overflow and fraction flags rather than a floating value. TIMESTAMP cells
 * hold milliseconds since 1970 and are shown in local time, while text dates and times are parsed
 * from fixed layouts. cellText builds the text form into caller-owned buffers, so the view it
 * returns lives only as long as those buffers.
 */
#include "CellConvert.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <type_traits>

#include "Charset.h"
#include "NavixResultSet.h"
#include "RestMessage.h"

namespace {

// What a NULL cell reads as through SQL_C_CHAR, beside its SQL_NULL_DATA.
const char kNullText[] = "null";

// Indexed by CellStatus.
const CellStatusInfo kStatusTable[] = {
    {"00000", SQL_SUCCESS, "", false},
    {"01004", SQL_SUCCESS_WITH_INFO, "SQL_SUCCESS_WITH_INFO column %i has more data to fetch.",
     false},
    {"01S07", SQL_SUCCESS_WITH_INFO, "SQL_SUCCESS_WITH_INFO column %i: fractional part truncated.",
     false},
    {"22003", SQL_ERROR, "SQL_ERROR column %i: value out of the range of the target type.", false},
    {"22018", SQL_ERROR, "SQL_ERROR column %i: value is not a number.", false},
    {"22007", SQL_ERROR, "SQL_ERROR column %i: value is not a valid date or time.", false},
    {"HYC00", SQL_ERROR, "SQL_ERROR Unknown target type %d", true},
    {"HY090", SQL_ERROR, "SQL_ERROR column %i: buffer length too small for the target type.",
     false},
};
// cellStatusInfo indexes this table by the enum value, so the rows must follow the enum's order; a
// status added without a row stops the build here.
static_assert(sizeof(kStatusTable) / sizeof(kStatusTable[0]) == CELL_BAD_LENGTH + 1,
              "one table row per status");

bool isBlank(char c) {
    // Space, tab, LF, VT, FF and CR, the C locale's blanks, tested directly so the current locale
    // has no say.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Exponents beyond this move every digit out of (or far into) the integer
// part anyway; the cap keeps the arithmetic small.
const long kExponentCap = 100000;

// n digits at pos, as a number; false unless they are all digits.
bool readDigits(std::string_view s, size_t pos, size_t n, int* value) {
    // Checked before any read, so a string too short for the field fails instead of reading past
    // its end.
    if (pos + n > s.size()) {
        return false;
    }
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (!isDigit(s[i])) {
            return false;
        }
        // Callers here pass n of 2 or 4, so v stays below 10000 and the int cannot overflow.
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

bool isLeapYear(int y) {
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool isCalendarDay(int y, int m, int d) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Year 0 and below are refused, so "0000-01-01" is not a date.
    if (y < 1 || m < 1 || m > 12 || d < 1) {
        return false;
    }
    // Example: 2024-02-29 gives last = 29 and passes; 2023-02-29 gives 28 and fails.
    int last = days[m - 1] + ((m == 2 && isLeapYear(y)) ? 1 : 0);
    return d <= last;
}

// Milliseconds since 1970 as the local time of their whole second; a moment
// before 1970 with milliseconds lies in the second below (-500 ms is
// 23:59:59 of 1969).
bool localTimeOfCell(std::string_view cell, struct tm* lt) {
    CellNumber n;
    // A magnitude past 64 bits cannot be a number of seconds, so overflow fails the cell.
    if (!cellParseNumber(cell, &n) || n.overflow) {
        return false;
    }
    // Division truncates toward zero; the step below turns that into flooring for negatives. For
    // -1500 ms, secs is -1 and the 500 left over makes it -2; "-1000.5" gives -1, then -2 because
    // of its fraction.
    int64_t secs = (int64_t)(n.magnitude / 1000);
    if (n.negative) {
        secs = -secs;
        if (n.magnitude % 1000 != 0 || n.fraction) {
            --secs;
        }
    }
    time_t t = (time_t)secs;
    // localtime_r fills the caller's tm rather than a shared static one, and a NULL result (a time
    // the platform cannot represent) fails the cell.
    return localtime_r(&t, lt) != NULL;
}

bool isTextType(int32_t type) {
    return type == CLIENT_TYPE_STRING || type == CLIENT_TYPE_VARCHAR || type == CLIENT_TYPE_CHAR;
}

// UTF-8 to the ANSI code page into out, by length: a NUL inside the cell is
// converted with the rest. A character needs at most four bytes in any code
// page, so a second try with that much room is the last.
bool toAnsi(const std::string& cell, std::string& out) {
    // Keeps cell.size() * 4 + 1, the larger try's room, within INT_MAX.
    if (cell.size() > (size_t)(INT_MAX - 1) / 4) {
        return false;
    }
    // First try: one output byte per input byte plus one. Only a CHARSET_NO_ROOM result leads to
    // the second, four-bytes-per-byte try.
    for (size_t room : {cell.size() + 1, cell.size() * 4 + 1}) {
        out.resize(room);
        int n = ConvertUTF82ANSI(cell.data(), cell.size(), &out[0], room);
        if (n >= 0) {
            out.resize((size_t)n);
            return true;
        }
        // Any other negative result is a conversion failure, and a larger buffer would not help.
        if (n != CHARSET_NO_ROOM) {
            break;
        }
    }
    // On failure out is left empty, so cellText keeps the UTF-8 cell as its text.
    out.clear();
    return false;
}

// The number a cell stands for when read as a number: a BOOLEAN column's
// "true" and "false" are 1 and 0.
bool cellNumber(std::string_view cell, int32_t type, CellNumber* n) {
    // Only these two exact spellings, and only in a BOOLEAN column; any other BOOLEAN text goes
    // through the number parser and fails unless it is numeric.
    if (type == CLIENT_TYPE_BOOLEAN && (cell == "true" || cell == "false")) {
        *n = CellNumber{false, cell == "true" ? 1u : 0u, false, false};
        return true;
    }
    return cellParseNumber(cell, n);
}

template <typename T>
CellStatus writeInteger(bool isNull, const CellNumber& n, void* target, SQLLEN* length) {
    T value = 0;
    if (!isNull) {
        // The range is checked on the 64-bit magnitude before narrowing.
        if (n.overflow) {
            return CELL_OUT_OF_RANGE;
        }
        // negative is set only for a nonzero number, but "-0.5" has magnitude 0 and takes the else
        // branch: it becomes 0 with CELL_FRACTION_CUT, even for an unsigned target.
        if (n.negative && n.magnitude > 0) {
            if constexpr (std::is_unsigned<T>::value) {
                return CELL_OUT_OF_RANGE;
            } else {
                // The most negative value's magnitude is max + 1, for example 128 for int8_t.
                // "-128" passes and becomes -(127) - 1 = -128; for int64_t, 2^63 is reached the
                // same way without negating a value int64_t cannot hold.
                const uint64_t lowest = (uint64_t)std::numeric_limits<T>::max() + 1;
                if (n.magnitude > lowest) {
                    return CELL_OUT_OF_RANGE;
                }
                value = (T)(-(int64_t)(n.magnitude - 1) - 1);
            }
        } else {
            // For uint64_t this bound is UINT64_MAX, so only the overflow flag above can refuse
            // such a value.
            if (n.magnitude > (uint64_t)std::numeric_limits<T>::max()) {
                return CELL_OUT_OF_RANGE;
            }
            value = (T)n.magnitude;
        }
    }
    memcpy(target, &value, sizeof(value));
    *length = isNull ? SQL_NULL_DATA : (SQLLEN)sizeof(value);
    // Fraction digits are dropped toward zero: "3.7" writes 3 and "-3.7" writes -3, both with
    // CELL_FRACTION_CUT, which still has the value written.
    return (!isNull && n.fraction) ? CELL_FRACTION_CUT : CELL_OK;
}

CellStatus toInteger(std::string_view cell, int32_t type, bool isNull, SQLSMALLINT cType,
                     void* target, SQLLEN* length) {
    CellNumber n = {false, 0, false, false};
    // A NULL cell is not parsed, so the marker text is never read as a number.
    if (!isNull && !cellNumber(cell, type, &n)) {
        return CELL_NOT_A_NUMBER;
    }
    switch (cType) {
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
        return writeInteger<int8_t>(isNull, n, target, length);
    case SQL_C_UTINYINT:
        return writeInteger<uint8_t>(isNull, n, target, length);
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
        return writeInteger<int16_t>(isNull, n, target, length);
    case SQL_C_USHORT:
        return writeInteger<uint16_t>(isNull, n, target, length);
    case SQL_C_LONG:
    case SQL_C_SLONG:
        return writeInteger<int32_t>(isNull, n, target, length);
    case SQL_C_ULONG:
        return writeInteger<uint32_t>(isNull, n, target, length);
    case SQL_C_SBIGINT:
        return writeInteger<int64_t>(isNull, n, target, length);
    // Of the types cellConvertsTo accepts, only SQL_C_UBIGINT reaches this default through
    // convertCell.
    default:
        return writeInteger<uint64_t>(isNull, n, target, length);
    }
}

CellStatus toFloating(std::string_view cell, int32_t type, bool isNull, SQLSMALLINT cType,
                      void* target, SQLLEN* length) {
    double d = 0;
    if (!isNull) {
        if (type == CLIENT_TYPE_BOOLEAN && (cell == "true" || cell == "false")) {
            d = cell == "true" ? 1.0 : 0.0;
        } else {
            // A parse failure returns before anything is written, leaving target and length
            // untouched.
            CellStatus s = cellParseDouble(cell, &d);
            if (s != CELL_OK) {
                return s;
            }
        }
    }
    // The narrowing is checked after the cast: a double whose float is infinite is refused as out
    // of range, while a very small one simply rounds.
    if (cType == SQL_C_FLOAT) {
        float f = (float)d;
        if (std::isinf(f)) {
            return CELL_OUT_OF_RANGE;
        }
        memcpy(target, &f, sizeof(f));
        *length = isNull ? SQL_NULL_DATA : (SQLLEN)sizeof(f);
    } else {
        memcpy(target, &d, sizeof(d));
        *length = isNull ? SQL_NULL_DATA : (SQLLEN)sizeof(d);
    }
    return CELL_OK;
}

// Any nonzero part of the time of day, fraction included, counts.
bool hasTimeOfDay(const SQL_TIMESTAMP_STRUCT& ts) {
    return ts.hour != 0 || ts.minute != 0 || ts.second != 0 || ts.fraction != 0;
}

CellStatus toDate(std::string_view cell, int32_t type, bool isNull, void* target,
                  SQLLEN bufferLength, SQLLEN* length) {
    // The size is checked first, so even a NULL cell fails with a buffer too small for the struct.
    if (bufferLength < (SQLLEN)sizeof(SQL_DATE_STRUCT)) {
        return CELL_BAD_LENGTH;
    }
    SQL_DATE_STRUCT date = {0, 0, 0};
    CellStatus status = CELL_OK;
    if (!isNull) {
        std::optional<SQL_TIMESTAMP_STRUCT> ts;
        std::optional<SQL_DATE_STRUCT> d;
        // TIMESTAMP cells are milliseconds read in local time; any other type is tried as a bare
        // date, then as a full timestamp text.
        if (type == CLIENT_TYPE_TIMESTAMP) {
            ts = timestampCellLocal(cell);
        } else if (!(d = parseDateText(cell))) {
            ts = parseTimestampText(cell);
        }
        if (ts) {
            // Example: "2024-05-01 10:30:00" gives 2024-05-01 with CELL_FRACTION_CUT; "2024-05-01
            // 00:00:00" gives the same date with CELL_OK.
            d = SQL_DATE_STRUCT{ts->year, ts->month, ts->day};
            // The time of day is dropped.
            status = hasTimeOfDay(*ts) ? CELL_FRACTION_CUT : CELL_OK;
        }
        // Reached when neither layout matched, or when a TIMESTAMP cell was not a usable number of
        // milliseconds.
        if (!d) {
            return CELL_BAD_DATETIME;
        }
        date = *d;
    }
    memcpy(target, &date, sizeof(date));
    *length = isNull ? SQL_NULL_DATA : (SQLLEN)sizeof(date);
    return status;
}

CellStatus toTimestamp(std::string_view cell, int32_t type, bool isNull, void* target,
                       SQLLEN bufferLength, SQLLEN* length) {
    if (bufferLength < (SQLLEN)sizeof(SQL_TIMESTAMP_STRUCT)) {
        return CELL_BAD_LENGTH;
    }
    SQL_TIMESTAMP_STRUCT ts;
    memset(&ts, 0, sizeof(ts));
    bool cut = false;
    if (!isNull) {
        std::optional<SQL_TIMESTAMP_STRUCT> t;
        // A text is tried first as a full timestamp, which also reports digits finer than a
        // nanosecond through cut.
        if (type == CLIENT_TYPE_TIMESTAMP) {
            t = timestampCellLocal(cell);
        } else if (!(t = parseTimestampText(cell, &cut))) {
            // A date alone is midnight of that day.
            if (std::optional<SQL_DATE_STRUCT> d = parseDateText(cell)) {
                // Copying the zeroed ts leaves hour, minute, second and fraction at 0.
                t = ts;
                t->year = d->year;
                t->month = d->month;
                t->day = d->day;
            }
        }
        if (!t) {
            return CELL_BAD_DATETIME;
        }
        ts = *t;
    }
    memcpy(target, &ts, sizeof(ts));
    *length = isNull ? SQL_NULL_DATA : (SQLLEN)sizeof(ts);
    // A TIMESTAMP cell yields fraction 0, so only a text timestamp can set cut.
    return cut ? CELL_FRACTION_CUT : CELL_OK;
}

CellStatus toText(std::string_view text, bool isNull, void* target, SQLLEN bufferLength,
                  SQLLEN* length) {
    // bufferLength counts the terminating NUL.
    if (bufferLength < 0) {
        return CELL_BAD_LENGTH;
    }
    if (bufferLength == 0) {
        // The usual "how long is it?" call: nothing is written, not even a
        // NUL, and the whole length goes back. Not even an empty text went
        // out whole, as its NUL did not, so the next call with a buffer
        // still delivers it.
        *length = isNull ? SQL_NULL_DATA : (SQLLEN)text.size();
        return isNull ? CELL_OK : CELL_TRUNCATED;
    }
    // Room for characters once the NUL is set aside. Example: "abcdef" with bufferLength 4 copies
    // "abc" and a NUL, reports length 6 and returns CELL_TRUNCATED.
    const size_t room = (size_t)bufferLength - 1;
    const size_t n = text.size() < room ? text.size() : room;
    char* out = static_cast<char*>(target);
    if (n > 0) {
        memcpy(out, text.data(), n);
    }
    // With bufferLength of at least 1 the output is always NUL-terminated, even when nothing else
    // fits.
    out[n] = '\0';
    // A NULL cell still leaves its "null" text (cut to fit) in the buffer, but its length reads
    // SQL_NULL_DATA and no truncation is reported.
    if (isNull) {
        *length = SQL_NULL_DATA;
        return CELL_OK;
    }
    *length = (SQLLEN)text.size();
    // The full length, not the count copied, goes back so the caller can size its next buffer;
    // "abc" with bufferLength 4 fits exactly and is CELL_OK.
    return text.size() > room ? CELL_TRUNCATED : CELL_OK;
}

} // namespace

const CellStatusInfo& cellStatusInfo(CellStatus status) {
    // A value outside the enum reads as the row of an unknown target type rather than indexing
    // past the table.
    if (status < CELL_OK || status > CELL_BAD_LENGTH) {
        return kStatusTable[CELL_NO_CONVERSION];
    }
    return kStatusTable[status];
}

// Must agree with convertCell's switch: a type accepted here but not named there falls through to
// toInteger.
bool cellConvertsTo(SQLSMALLINT cType) {
    switch (cType) {
    case SQL_C_CHAR:
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
        return true;
    default:
        return false;
    }
}

bool cellIsNull(std::string_view cell) {
    // NULL is a marker text compared whole, so a cell with blanks around the marker is not NULL.
    return cell == navixrest::kNullCell;
}

// Returns how many characters the number takes (leading blanks included, trailing blanks not), or
// 0 when there is none. Examples: "1.25e2" gives 125, no fraction; "1.5e-1" gives 0 with the
// fraction flag; "2e3" gives 2000 through the trailing-zero loop; "-0" is not negative.
size_t cellScanNumber(std::string_view s, CellNumber* number) {
    *number = CellNumber{false, 0, false, false};
    const size_t n = s.size();
    size_t i = 0;
    while (i < n && isBlank(s[i]))
        ++i;
    bool minus = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        minus = s[i] == '-';
        ++i;
    }
    const size_t intBegin = i;
    while (i < n && isDigit(s[i]))
        ++i;
    const size_t intEnd = i;
    size_t fracBegin = i, fracEnd = i;
    if (i < n && s[i] == '.') {
        size_t j = i + 1;
        while (j < n && isDigit(s[j]))
            ++j;
        // The point counts only with a digit on at least one side: "5." and ".5" are numbers, "."
        // alone is not.
        if (intEnd > intBegin || j > i + 1) {
            fracBegin = i + 1;
            fracEnd = j;
            i = j;
        }
    }
    // No digits at all: the number stays zeroed and 0 is returned.
    if (intEnd == intBegin && fracEnd == fracBegin) {
        return 0;
    }
    long exponent = 0;
    // An 'e' without exponent digits is not consumed: "1e" scans as 1 with a length of 1, which
    // cellParseNumber then refuses.
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        bool expMinus = false;
        if (j < n && (s[j] == '+' || s[j] == '-')) {
            expMinus = s[j] == '-';
            ++j;
        }
        if (j < n && isDigit(s[j])) {
            while (j < n && isDigit(s[j])) {
                // The exponent stops growing near the cap, but its remaining digits are still
                // consumed so the returned length covers them.
                if (exponent < kExponentCap) exponent = exponent * 10 + (s[j] - '0');
                ++j;
            }
            exponent = expMinus ? -exponent : exponent;
            i = j;
        }
    }

    // The digits as written, integer digits then fraction digits; the unit's
    // place is `point` digits in.
    const size_t intDigits = intEnd - intBegin;
    const size_t allDigits = intDigits + (fracEnd - fracBegin);
    // point may be negative (every digit is fraction) or past the last digit (zeros follow).
    const long point = (long)intDigits + exponent;
    uint64_t v = 0;
    bool overflow = false, fraction = false, nonZero = false;
    for (size_t k = 0; k < allDigits; ++k) {
        const int d = s[k < intDigits ? intBegin + k : fracBegin + (k - intDigits)] - '0';
        nonZero = nonZero || d != 0;
        // Digits before the point build the magnitude; digits after it only raise the fraction
        // flag, and only when nonzero, so "2.000" is exact.
        if ((long)k < point) {
            if (!overflow) {
                // Tests that v * 10 + d stays within UINT64_MAX before doing it.
                if (v > (UINT64_MAX - (uint64_t)d) / 10) {
                    overflow = true;
                } else {
                    v = v * 10 + (uint64_t)d;
                }
            }
        } else if (d != 0) {
            fraction = true;
        }
    }
    // Trailing zeros that the exponent adds.
    for (long k = (long)allDigits; k < point && v != 0 && !overflow; ++k) {
        if (v > UINT64_MAX / 10) {
            overflow = true;
        } else {
            v *= 10;
        }
    }
    *number = CellNumber{minus && nonZero, overflow ? 0 : v, overflow, fraction};
    // Includes the exponent only when it had digits.
    return i;
}

bool cellParseNumber(std::string_view text, CellNumber* number) {
    size_t i = cellScanNumber(text, number);
    if (i == 0) {
        return false;
    }
    // Trailing blanks are allowed; anything else after the number, as in "12abc", fails the whole
    // text.
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i != text.size()) {
        *number = CellNumber{false, 0, false, false};
        return false;
    }
    return true;
}

CellStatus cellParseDouble(std::string_view text, double* value) {
    CellNumber n;
    // Validating first guarantees a non-blank character, so the trimming loops below stay inside
    // the text.
    if (!cellParseNumber(text, &n)) {
        return CELL_NOT_A_NUMBER;
    }
    // The number without its blanks and without a plus sign, which
    // from_chars (locale-independent, unlike strtod) does not take.
    size_t b = 0, e = text.size();
    while (isBlank(text[b]))
        ++b;
    while (isBlank(text[e - 1]))
        --e;
    const bool minus = text[b] == '-';
    // The sign is taken off and put back afterward, so from_chars only sees unsigned digits.
    if (text[b] == '+' || minus) ++b;
    double d = 0;
    std::from_chars_result r = std::from_chars(text.data() + b, text.data() + e, d);
    // cellParseNumber's integer part tells the two apart: "1e400" overflowed it and is out of
    // range, while "1e-400" has magnitude 0 and is read as 0.
    if (r.ec == std::errc::result_out_of_range) {
        // Too large, or too small to be told from zero.
        if (n.overflow || n.magnitude > 0) {
            return CELL_OUT_OF_RANGE;
        }
        d = 0;
    } else if (r.ec != std::errc() || r.ptr != text.data() + e) {
        return CELL_NOT_A_NUMBER;
    }
    *value = minus ? -d : d;
    return CELL_OK;
}

std::optional<SQL_DATE_STRUCT> parseDateText(std::string_view text) {
    int y, m, d;
    bool ok;
    // Two layouts only: "YYYY-MM-DD" and "YYYYMMDD"; a four-digit year always fits SQLSMALLINT.
    if (text.size() == 10) {
        ok = readDigits(text, 0, 4, &y) && text[4] == '-' && readDigits(text, 5, 2, &m) &&
             text[7] == '-' && readDigits(text, 8, 2, &d);
    } else if (text.size() == 8) {
        ok = readDigits(text, 0, 4, &y) && readDigits(text, 4, 2, &m) && readDigits(text, 6, 2, &d);
    } else {
        ok = false;
    }
    // The short-circuit keeps y, m and d from being read when a field failed and left them unset.
    if (!ok || !isCalendarDay(y, m, d)) {
        return std::nullopt;
    }
    return SQL_DATE_STRUCT{(SQLSMALLINT)y, (SQLUSMALLINT)m, (SQLUSMALLINT)d};
}

// Layout "YYYY-MM-DD hh:mm:ss", optionally followed by "." and digits. The fraction is in
// nanoseconds: ".5" gives 500000000; ".123456789123" keeps 123456789 and sets *subNanoCut because
// of the nonzero digits it drops, while extra zeros do not.
std::optional<SQL_TIMESTAMP_STRUCT> parseTimestampText(std::string_view text, bool* subNanoCut) {
    if (subNanoCut != nullptr) {
        *subNanoCut = false;
    }
    // The length is checked before the separators are indexed.
    if (text.size() < 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    std::optional<SQL_DATE_STRUCT> date = parseDateText(text.substr(0, 10));
    int hh, mi, ss;
    if (!date || !readDigits(text, 11, 2, &hh) || !readDigits(text, 14, 2, &mi) ||
        !readDigits(text, 17, 2, &ss) || hh > 23 || mi > 59 || ss > 59) {
        return std::nullopt;
    }
    uint32_t fraction = 0;
    if (text.size() > 19) {
        // "." and at least one digit, nothing after them.
        if (text[19] != '.' || text.size() == 20) {
            return std::nullopt;
        }
        // The first fraction digit is worth 10^8 ns; after the ninth, scale reaches 0 and later
        // digits are only checked.
        uint32_t scale = 100000000;
        bool cut = false;
        for (size_t i = 20; i < text.size(); ++i) {
            if (!isDigit(text[i])) {
                return std::nullopt;
            }
            if (scale > 0) {
                fraction += (uint32_t)(text[i] - '0') * scale;
                scale /= 10;
            } else if (text[i] != '0') {
                cut = true;
            }
        }
        if (subNanoCut != nullptr) {
            *subNanoCut = cut;
        }
    }
    SQL_TIMESTAMP_STRUCT ts;
    ts.year = date->year;
    ts.month = date->month;
    ts.day = date->day;
    ts.hour = (SQLUSMALLINT)hh;
    ts.minute = (SQLUSMALLINT)mi;
    ts.second = (SQLUSMALLINT)ss;
    ts.fraction = fraction;
    return ts;
}

std::optional<SQL_TIMESTAMP_STRUCT> timestampCellLocal(std::string_view cell) {
    struct tm lt;
    if (!localTimeOfCell(cell, &lt)) {
        return std::nullopt;
    }
    // tm_year counts from 1900; the range check keeps the year within SQLSMALLINT.
    const long year = (long)lt.tm_year + 1900;
    if (year < SHRT_MIN || year > SHRT_MAX) {
        return std::nullopt;
    }
    SQL_TIMESTAMP_STRUCT ts;
    ts.year = (SQLSMALLINT)year;
    ts.month = (SQLUSMALLINT)(lt.tm_mon + 1);
    ts.day = (SQLUSMALLINT)lt.tm_mday;
    ts.hour = (SQLUSMALLINT)lt.tm_hour;
    ts.minute = (SQLUSMALLINT)lt.tm_min;
    // A leap second shows as the last second of its minute.
    ts.second = (SQLUSMALLINT)(lt.tm_sec > 59 ? 59 : lt.tm_sec);
    ts.fraction = 0;
    return ts;
}

// Returns the length without its NUL, or -1 when the cell is not usable milliseconds.
int formatTimestampCell(std::string_view cell, char (&stamp)[CELL_STAMP_SIZE]) {
    struct tm lt;
    if (!localTimeOfCell(cell, &lt)) {
        return -1;
    }
    // ODBC's text form pads the year to four digits (strftime's %Y does not);
    // a year before 1 keeps its four digits after the sign.
    const long long year = (long long)lt.tm_year + 1900;
    // Example: year 5 prints "0005-…", and year -5 prints "-0005-…".
    int n = snprintf(stamp, sizeof(stamp), "%s%04lld-%02d-%02d %02d:%02d:%02d", year < 0 ? "-" : "",
                     year < 0 ? -year : year, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                     lt.tm_sec);
    // Output cut short by the stamp's size counts as a failure rather than giving a partial stamp.
    if (n <= 0 || (size_t)n >= sizeof(stamp)) {
        return -1;
    }
    return n;
}

// The view points into cell, stamp, scratch or a static text, so those must outlive its use. A
// failed ANSI conversion still returns CELL_OK with the UTF-8 text and only sets *ansiFailed.
CellStatus cellText(const std::string& cell, int32_t type, bool ansi,
                    char (&stamp)[CELL_STAMP_SIZE], std::string& scratch, std::string_view* text,
                    bool* ansiFailed) {
    if (ansiFailed != nullptr) {
        *ansiFailed = false;
    }
    if (cellIsNull(cell)) {
        *text = kNullText;
        return CELL_OK;
    }
    *text = cell;
    // A TIMESTAMP cell's text is the local stamp, never its raw milliseconds.
    if (type == CLIENT_TYPE_TIMESTAMP) {
        int n = formatTimestampCell(cell, stamp);
        if (n < 0) {
            return CELL_BAD_DATETIME;
        }
        *text = std::string_view(stamp, (size_t)n);
        return CELL_OK;
    }
    if (ansi && isTextType(type)) {
        if (toAnsi(cell, scratch)) {
            *text = scratch;
        } else if (ansiFailed != nullptr) {
            *ansiFailed = true;
        }
    }
    return CELL_OK;
}

// Only SQL_C_CHAR uses text; every other target parses the raw cell by its column type. An
// unsupported target returns before the target or length is touched.
CellStatus convertCell(std::string_view cell, int32_t type, std::string_view text,
                       SQLSMALLINT cType, void* target, SQLLEN bufferLength, SQLLEN* length) {
    if (!cellConvertsTo(cType)) {
        return CELL_NO_CONVERSION;
    }
    const bool isNull = cellIsNull(cell);
    switch (cType) {
    case SQL_C_CHAR:
        return toText(isNull ? std::string_view(kNullText) : text, isNull, target, bufferLength,
                      length);
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
        return toFloating(cell, type, isNull, cType, target, length);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
        return toDate(cell, type, isNull, target, bufferLength, length);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
        return toTimestamp(cell, type, isNull, target, bufferLength, length);
    default:
        return toInteger(cell, type, isNull, cType, target, length);
    }
}
