// Result sets without a service: getters, row advance, SET/USE handling,
// statement preparation and the catalog sets' own rows.
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "ClientText.h"
#include "NavixConnection.h"
#include "NavixResultSet.h"
#include "RestMessage.h"
#include "navixclient.h"

using clienttest::EnvGuard;
using clienttest::LogSpy;
using clienttest::makeProperty;

namespace {

// A result set holding the given columns and one current row.
std::unique_ptr<NavixQueryResultSet>
withRow(const std::vector<std::pair<std::string, std::string>>& cols, const NavixRow& row) {
    // withRow builds a query set by hand: one ColumnDesc per name/type pair, m_icolNum set to
    // their count, the given row held and a row count of 1.
    std::unique_ptr<NavixQueryResultSet> rs(new NavixQueryResultSet());
    for (const auto& c : cols) {
        rs->m_columns.push_back(new ColumnDesc(c.first, c.second));
    }
    rs->m_icolNum = (uint32_t)rs->m_columns.size();
    rs->m_ResultRows.push_back(row);
    rs->m_irowNum = 1;
    // fetchNext must return 0 and make the held row current; without it the getters have no
    // current row.
    EXPECT_EQ(0, rs->fetchNext());
    return rs;
}

std::string text(NavixQueryResultSet* rs, uint32_t col, uint32_t size = 64, int32_t* len = nullptr,
                 int32_t* isNull = nullptr, int* ret = nullptr) {
    // The buffer has one byte past size, all 'X', and l and n start at -1, so a getter that skips
    // writing them shows in the result.
    std::vector<char> buf(size + 1, 'X');
    int32_t l = -1, n = -1;
    int r = DBGetFieldAsCString(rs, col, buf.data(), size, &l, &n);
    if (len) *len = l;
    if (isNull) *isNull = n;
    if (ret) *ret = r;
    // The text is taken with the length the getter reported, not up to the first NUL, so a NUL
    // inside a cell survives; any non-zero return gives "<fail>".
    return r == 0 ? std::string(buf.data(), l) : std::string("<fail>");
}

struct UtcZone {
    // Setting TZ to UTC for the life of the object fixes the local time that timestamp text is
    // formatted in.
    EnvGuard tz{"TZ", "UTC"};
};

} // namespace

// A JSON null is NULL through every getter; the text "null" is a text.
TEST(ResultGetters, NullCellThroughEveryGetter) {
    // Both cells read as the text "null"; only the JSON null marker kNullCell sets isNull to 1.
    const struct {
        std::string cell;
        int32_t isNull;
    } cases[] = {{std::string(navixrest::kNullCell), 1}, {"null", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isNull ? "JSON null" : "the text null");
        auto rs = withRow({{"a", "STRING"}}, {c.cell});
        int32_t len, isNull;
        // size counts the terminator: size 3 leaves room for "nu" and reports a length of 2.
        EXPECT_EQ("nu", text(rs.get(), 0, 3, &len, &isNull));
        EXPECT_EQ(2, len);
        EXPECT_EQ(c.isNull, isNull);
        EXPECT_EQ("null", text(rs.get(), 0, 64, &len, &isNull));
        EXPECT_EQ(4, len);

        double d = 9;
        int32_t i = 9, n = -1;
        int8_t b = 9;
        uint32_t u = 9;
        int64_t l = 9;
        uint64_t ul = 9;
        // Every numeric getter returns 0 with value 0 for both cells; n goes back to -1 before
        // each call so each getter is seen to write it.
        EXPECT_EQ(0, DBGetFieldAsDouble(rs.get(), 0, &d, &n));
        EXPECT_EQ(0.0, d);
        EXPECT_EQ(c.isNull, n);
        n = -1;
        EXPECT_EQ(0, DBGetFieldAsInt(rs.get(), 0, &i, &n));
        EXPECT_EQ(0, i);
        EXPECT_EQ(c.isNull, n);
        n = -1;
        i = 9;
        EXPECT_EQ(0, DBGetFieldAsLong(rs.get(), 0, &i, &n));
        EXPECT_EQ(0, i);
        EXPECT_EQ(c.isNull, n);
        n = -1;
        EXPECT_EQ(0, DBGetFieldAsI8(rs.get(), 0, &b, &n));
        EXPECT_EQ(0, b);
        EXPECT_EQ(c.isNull, n);
        n = -1;
        EXPECT_EQ(0, DBGetFieldAsULong(rs.get(), 0, &u, &n));
        EXPECT_EQ(0u, u);
        EXPECT_EQ(c.isNull, n);
        n = -1;
        EXPECT_EQ(0, DBGetFieldAsI64(rs.get(), 0, &l, &n));
        EXPECT_EQ(0, l);
        EXPECT_EQ(c.isNull, n);
        n = -1;
        EXPECT_EQ(0, DBGetFieldAsI64U(rs.get(), 0, &ul, &n));
        EXPECT_EQ(0u, ul);
        EXPECT_EQ(c.isNull, n);
    }
}

TEST(ResultGetters, BooleanCellsReadAsOneOrZeroThroughEveryNumericGetter) {
    // Under a BOOLEAN column only the cell "true" reads as 1; "TRUE" and "false" read as 0,
    // through every numeric getter, with n staying 0.
    auto rs =
        withRow({{"t", "BOOLEAN"}, {"f", "boolean"}, {"T", "BOOLEAN"}}, {"true", "false", "TRUE"});
    const int expected[3] = {1, 0, 0};
    for (uint32_t c = 0; c < 3; ++c) {
        int32_t n = -1, i = -1;
        int8_t b = -1;
        uint32_t u = 99;
        int64_t l = -1;
        uint64_t ul = 99;
        double d = -1;
        EXPECT_EQ(0, DBGetFieldAsInt(rs.get(), c, &i, &n));
        EXPECT_EQ(expected[c], i) << c;
        EXPECT_EQ(0, n);
        EXPECT_EQ(0, DBGetFieldAsLong(rs.get(), c, &i, &n));
        EXPECT_EQ(expected[c], i) << c;
        EXPECT_EQ(0, DBGetFieldAsI8(rs.get(), c, &b, &n));
        EXPECT_EQ(expected[c], b) << c;
        EXPECT_EQ(0, DBGetFieldAsULong(rs.get(), c, &u, &n));
        EXPECT_EQ((uint32_t)expected[c], u) << c;
        EXPECT_EQ(0, DBGetFieldAsI64(rs.get(), c, &l, &n));
        EXPECT_EQ(expected[c], l) << c;
        EXPECT_EQ(0, DBGetFieldAsI64U(rs.get(), c, &ul, &n));
        EXPECT_EQ((uint64_t)expected[c], ul) << c;
        EXPECT_EQ(0, DBGetFieldAsDouble(rs.get(), c, &d, &n));
        EXPECT_EQ(expected[c], d) << c;
    }
    // As text the cell is unchanged.
    EXPECT_EQ("true", text(rs.get(), 0));
}

TEST(ResultGetters, NumericConversionsFollowTheCLibraryRules) {
    // Text parses as the C library does: leading blanks are skipped and trailing text ignored, so
    // " 42abc" gives 42; "abc" gives 0 and is not NULL; "-1" read as unsigned wraps to 4294967295.
    auto rs =
        withRow({{"a", "STRING"},
                 {"b", "INT"},
                 {"c", "BIGINT"},
                 {"d", "DOUBLE"},
                 {"e", "STRING"},
                 {"f", "STRING"},
                 {"g", "STRING"}},
                {" 42abc", "-1", "-9223372036854775808", "2.50", "abc", "99999999999", "300"});
    int32_t n, i;
    int8_t b;
    uint32_t u;
    int64_t l;
    uint64_t ul;
    double d;
    EXPECT_EQ(0, DBGetFieldAsInt(rs.get(), 0, &i, &n));
    EXPECT_EQ(42, i);
    EXPECT_EQ(0, DBGetFieldAsULong(rs.get(), 1, &u, &n));
    EXPECT_EQ(4294967295u, u);
    EXPECT_EQ(0, DBGetFieldAsI64(rs.get(), 2, &l, &n));
    EXPECT_EQ(INT64_MIN, l);
    EXPECT_EQ(0, DBGetFieldAsDouble(rs.get(), 3, &d, &n));
    EXPECT_DOUBLE_EQ(2.5, d);
    EXPECT_EQ(0, DBGetFieldAsInt(rs.get(), 4, &i, &n));
    EXPECT_EQ(0, i);
    EXPECT_EQ(0, n);
    // Out of the 32-bit range: saturated, never undefined.
    EXPECT_EQ(0, DBGetFieldAsLong(rs.get(), 5, &i, &n));
    // 99999999999 exceeds both 32-bit ranges, so the 32-bit getters give INT32_MAX and UINT32_MAX,
    // while the 64-bit unsigned getter keeps it whole.
    EXPECT_EQ(INT32_MAX, i);
    EXPECT_EQ(0, DBGetFieldAsULong(rs.get(), 5, &u, &n));
    EXPECT_EQ(UINT32_MAX, u);
    EXPECT_EQ(0, DBGetFieldAsI64U(rs.get(), 5, &ul, &n));
    EXPECT_EQ(99999999999ull, ul);
    // The 8-bit getter keeps the low byte.
    EXPECT_EQ(0, DBGetFieldAsI8(rs.get(), 6, &b, &n));
    // 300 keeps its low byte, 300 - 256 = 44; "-1" gives -1 because its low byte is all ones.
    EXPECT_EQ(44, b);
    EXPECT_EQ(0, DBGetFieldAsI8(rs.get(), 1, &b, &n));
    EXPECT_EQ(-1, b);

    // Exponent and fraction forms are read as the numbers they are.
    auto more =
        withRow({{"a", "DOUBLE"}, {"b", "DOUBLE"}, {"c", "DOUBLE"}}, {"2.5e3", "1e30", "-2.5e-10"});
    // Exponent forms are read as doubles first: "2.5e3" gives 2500, "1e30" saturates at INT64_MAX
    // and "-2.5e-10" truncates to 0.
    EXPECT_EQ(0, DBGetFieldAsInt(more.get(), 0, &i, &n));
    EXPECT_EQ(2500, i);
    EXPECT_EQ(0, DBGetFieldAsI64(more.get(), 1, &l, &n));
    EXPECT_EQ(INT64_MAX, l);
    EXPECT_EQ(0, DBGetFieldAsLong(more.get(), 2, &i, &n));
    EXPECT_EQ(0, i);
    EXPECT_EQ(0, DBGetFieldAsDouble(more.get(), 2, &d, &n));
    EXPECT_EQ(-2.5e-10, d);
}

TEST(ResultGetters, TextIsCutToTheBuffer) {
    // The size includes the terminator: size 4 on "abcdef" gives "abc" with length 3, size 1 gives
    // "", and size 7 is just enough for all six characters; an INT cell is cut the same way.
    auto rs = withRow({{"a", "STRING"}, {"b", "INT"}}, {"abcdef", "12345"});
    int32_t len;
    EXPECT_EQ("abc", text(rs.get(), 0, 4, &len));
    EXPECT_EQ(3, len);
    EXPECT_EQ("", text(rs.get(), 0, 1, &len));
    EXPECT_EQ(0, len);
    EXPECT_EQ("abcdef", text(rs.get(), 0, 7, &len));
    EXPECT_EQ(6, len);
    EXPECT_EQ("12", text(rs.get(), 1, 3, &len));
    EXPECT_EQ(2, len);
}

TEST(ResultGetters, ArgumentChecksWriteNothing) {
    LogSpy log;
    // Each call lacks one output or passes size 0; all return 1 before writing, so buf, len, n and
    // v keep their starting values.
    auto rs = withRow({{"a", "STRING"}}, {"x"});
    char buf[8] = "keep";
    int32_t len = 77, n = 77, v = 77;
    EXPECT_EQ(1, DBGetFieldAsCString(rs.get(), 0, nullptr, 8, &len, &n));
    EXPECT_EQ(1, DBGetFieldAsCString(rs.get(), 0, buf, 8, &len, nullptr));
    EXPECT_EQ(1, DBGetFieldAsCString(rs.get(), 0, buf, 0, &len, &n));
    EXPECT_EQ(1, DBGetFieldAsCString(rs.get(), 0, buf, 8, nullptr, &n));
    EXPECT_EQ(1, DBGetFieldAsInt(rs.get(), 0, nullptr, &n));
    EXPECT_EQ(1, DBGetFieldAsInt(rs.get(), 0, &v, nullptr));
    EXPECT_STREQ("keep", buf);
    EXPECT_EQ(77, len);
    EXPECT_EQ(77, n);
    EXPECT_EQ(77, v);
    // The buffer message is logged twice across these null cases, and the zero size logs its own
    // message once.
    EXPECT_EQ(2u, log.count("Column data output buffer cannot be NULL.", clienttest::kLevelError));
    EXPECT_EQ(1u, log.count("Output buffer cannot have a size of zero.", clienttest::kLevelError));
}

TEST(ResultGetters, IndexOutsideColumnsOrRowAnswersOne) {
    LogSpy log;
    // The row holds one cell for two columns, so column 1 exists but its cell does not.
    auto rs = withRow({{"a", "STRING"}, {"b", "INT"}}, {"only"}); // row shorter than the columns
    int32_t v = 77, n = 77, len = 77;
    // An index equal to the column count is already out of range, and UINT32_MAX is refused too;
    // each of the five failures below logs the out-of-bounds line once.
    EXPECT_EQ(1, DBGetFieldAsInt(rs.get(), 2, &v, &n)); // index == column count
    EXPECT_EQ(1, DBGetFieldAsInt(rs.get(), 1, &v, &n)); // missing cell
    EXPECT_EQ(1, DBGetFieldAsInt(rs.get(), UINT32_MAX, &v, &n));
    EXPECT_EQ(77, v);
    char buf[8];
    EXPECT_EQ(1, DBGetFieldAsCString(rs.get(), 1, buf, 8, &len, &n));
    EXPECT_EQ(1, DBGetFieldAsCString(rs.get(), 5, buf, 8, &len, &n));
    EXPECT_EQ(5u, log.count("Column index out of bounds.", clienttest::kLevelError));
    // The virtual column operations answer an empty text or code 0.
    EXPECT_EQ("", rs->getColumnName(2));
    EXPECT_EQ("", rs->getColumnTypeName(99));
    EXPECT_EQ(CLIENT_TYPE_UNKNOWN, rs->getColumnType(2));
    EXPECT_TRUE(NavixQueryResultSet::isMissingCell(rs->getField(1)));
    EXPECT_EQ("only", rs->getField(0));
}

TEST(ResultGetters, TimestampIsLocalTimeOfWholeSeconds) {
    UtcZone utc;
    // Cells hold milliseconds since 1970 and the milliseconds are dropped: 1700000000123 becomes
    // second 1700000000, 2023-11-14 22:13:20 in UTC, 19 characters.
    auto rs = withRow({{"ts", "TIMESTAMP"},
                       {"old", "timestamp"},
                       {"late", "TIMESTAMP"},
                       {"short", "TIMESTAMP"},
                       {"neg", "TIMESTAMP"}},
                      {"1700000000123", "-86400000", "4102444800999", "12", "-1"});
    int32_t len, isNull;
    EXPECT_EQ("2023-11-14 22:13:20", text(rs.get(), 0, 64, &len, &isNull));
    EXPECT_EQ(19, len);
    EXPECT_EQ(0, isNull);
    // A small buffer gets the text cut like any other.
    EXPECT_EQ("2023-11-14 22:13:2", text(rs.get(), 0, 19, &len));
    // Size 19 leaves 18 characters plus the terminator; size 20 fits the whole text.
    EXPECT_EQ(18, len);
    EXPECT_EQ("2023-11-1", text(rs.get(), 0, 10, &len));
    EXPECT_EQ(9, len);
    EXPECT_EQ("2023-11-14 22:13:20", text(rs.get(), 0, 20, &len));
    EXPECT_EQ(19, len);
    // Before 1970 and after 2038.
    EXPECT_EQ("1969-12-31 00:00:00", text(rs.get(), 1));
    // -86400000 is exactly one day before 1970; 4102444800999 is second 4102444800, beyond the
    // 32-bit time range, and still formats.
    EXPECT_EQ("2100-01-01 00:00:00", text(rs.get(), 2));
    // Short cells are milliseconds too.
    EXPECT_EQ("1970-01-01 00:00:00", text(rs.get(), 3));
    // -1 ms falls in second -1, one second before midnight.
    EXPECT_EQ("1969-12-31 23:59:59", text(rs.get(), 4));
}

TEST(ResultGetters, TimestampThatIsNoNumberIsRefused) {
    UtcZone utc;
    // The marker reads as NULL, while "yesterday" and the text "null" are no numbers, so the
    // getter returns 1 for them.
    auto rs = withRow({{"ts", "TIMESTAMP"}, {"n", "TIMESTAMP"}, {"t", "TIMESTAMP"}},
                      {"yesterday", std::string(navixrest::kNullCell), "null"});
    int ret = 0;
    EXPECT_EQ("<fail>", text(rs.get(), 0, 64, nullptr, nullptr, &ret));
    EXPECT_EQ(1, ret);
    int32_t isNull = 0;
    EXPECT_EQ("null", text(rs.get(), 1, 64, nullptr, &isNull));
    EXPECT_EQ(1, isNull);
    ret = 0;
    EXPECT_EQ("<fail>", text(rs.get(), 2, 64, nullptr, nullptr, &ret));
    EXPECT_EQ(1, ret);
}

TEST(ResultGetters, TimestampBeforeNineteenSeventyKeepsItsSecondAndDate) {
    // Milliseconds before 1970 belong to the earlier whole second: half a
    // second before midnight is still 1969, not 1970-01-01 00:00:00.
    UtcZone utc;
    // Division rounds toward the earlier second: -500 and -1500 give seconds -1 and -2, and
    // -86400001 gives -86401, 1969-12-30 23:59:59, where truncation toward zero would give
    // 1969-12-31 00:00:00.
    auto rs =
        withRow({{"a", "TIMESTAMP"}, {"b", "TIMESTAMP"}, {"c", "TIMESTAMP"}, {"d", "TIMESTAMP"}},
                {"-500", "-1500", "-86400001", "-2000"});
    EXPECT_EQ("1969-12-31 23:59:59", text(rs.get(), 0));
    EXPECT_EQ("1969-12-31 23:59:58", text(rs.get(), 1));
    EXPECT_EQ("1969-12-30 23:59:59", text(rs.get(), 2));
    EXPECT_EQ("1969-12-31 23:59:58", text(rs.get(), 3)); // whole seconds stay
}

TEST(ResultGetters, TimestampFollowsTheProcessTimeZone) {
    EnvGuard tz("TZ", "Europe/Berlin");
    // Berlin is one hour ahead of UTC in November, so second 1700000000 reads 23:13:20 instead of
    // 22:13:20.
    auto rs = withRow({{"ts", "TIMESTAMP"}}, {"1700000000000"});
    EXPECT_EQ("2023-11-14 23:13:20", text(rs.get(), 0));
}

TEST(ResultGetters, TextCellsConvertToTheAnsiCodePageWhenAsked) {
    // charsetFlag 1 asks for text cells in the process's ANSI code page, here CP1252 through
    // LC_ALL.
    EnvGuard lc("LC_ALL", "en_US.CP1252");
    ConnProperty p = makeProperty();
    p.charsetFlag = 1;
    NavixConnection conn(&p, "");
    auto rs = withRow(
        {{"s", "STRING"}, {"v", "VARCHAR"}, {"c", "CHAR"}, {"i", "INT"}, {"cut", "STRING"}},
        {"caf\xC3\xA9", "\xC3\xA9", "\xE2\x82\xAC", "\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9"});
    auto nul = withRow({{"nul", "STRING"}}, {std::string("a\0b\xC3\xA9", 5)});
    // The getters read charsetFlag through m_conn, so both sets need the connection.
    rs->m_conn = nul->m_conn = &conn;
    int32_t len;
    // Only STRING, VARCHAR and CHAR cells convert: the two-byte UTF-8 sequence at the end of the
    // first cell becomes one byte, giving length 4, and the three-byte sequence becomes one; the
    // INT cell keeps its UTF-8 bytes.
    EXPECT_EQ("caf\xE9", text(rs.get(), 0, 64, &len));
    EXPECT_EQ(4, len);
    EXPECT_EQ("\xE9", text(rs.get(), 1));
    EXPECT_EQ("\x80", text(rs.get(), 2));
    EXPECT_EQ("\xC3\xA9", text(rs.get(), 3)); // not a text type: unchanged
    // A NUL inside is part of the text, in either mode.
    EXPECT_EQ(std::string("a\0b\xE9", 4), text(nul.get(), 0));

    // The ANSI form with its NUL needs 4 bytes: the UTF-8 bytes are cut instead.
    LogSpy log;
    // Three two-byte sequences need 3 ANSI bytes plus a NUL, more than size 3, so the conversion
    // fails and logs, and the UTF-8 bytes are cut to 2 instead, one whole sequence.
    EXPECT_EQ("\xC3\xA9", text(rs.get(), 4, 3, &len));
    EXPECT_EQ(2, len);
    EXPECT_EQ(1u, log.count("get C string ConvertUTF82ANSI failed!", clienttest::kLevelError));
    log.clear();
    // With charsetFlag 0 the same cut happens without a conversion attempt, and whole cells keep
    // their UTF-8 bytes.
    conn.connProperty.charsetFlag = 0;
    EXPECT_EQ("\xC3\xA9", text(rs.get(), 4, 3, &len));
    EXPECT_EQ("\xC3\xA9\xC3\xA9\xC3\xA9", text(rs.get(), 4));
    EXPECT_EQ(std::string("a\0b\xC3\xA9", 5), text(nul.get(), 0));
    EXPECT_EQ(0u, log.count("ConvertUTF82ANSI"));
}

// ---------------------------------------------------------------------------
// Row advance

TEST(ResultRows, AdvanceEndsAtTheRowCountWithoutAskingTheService) {
    // Thirty rows are held and the row count is 30, so the last held row ends the set.
    NavixQueryResultSet rs;
    rs.m_columns.push_back(new ColumnDesc("n", "INT"));
    rs.m_icolNum = 1;
    for (int i = 0; i < 30; ++i) {
        rs.m_ResultRows.push_back({std::to_string(i)});
    }
    rs.m_irowNum = 30;
    // With m_jobId set any page request would be tried and fail with 1; getting 2 at row 31 shows
    // the set stops at the row count without one.
    rs.m_jobId = "job-without-connection"; // a page request would fail with 1
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(0, DBFetch(&rs)) << i;
        EXPECT_EQ(std::to_string(i), rs.getField(0));
    }
    LogSpy log;
    // Each fetch past the end returns 2 and logs again, and DBHasResults still reports rows.
    EXPECT_EQ(2, DBFetch(&rs));
    EXPECT_EQ(2, DBFetch(&rs));
    EXPECT_EQ(2u, log.count("Have fetch all rows."));
    int32_t has = -1;
    EXPECT_EQ(0, DBHasResults(&rs, &has));
    EXPECT_EQ(1, has);
}

TEST(ResultRows, FailedPageRequestKeepsTheCurrentRow) {
    NavixQueryResultSet rs;
    rs.m_columns.push_back(new ColumnDesc("n", "INT"));
    rs.m_icolNum = 1;
    rs.m_ResultRows.push_back({"last"});
    // The row count of 150 exceeds the one row held, so the second fetch needs the next page of
    // job-1; with no connection that request fails with 1.
    rs.m_irowNum = 150;
    rs.m_jobId = "job-1";
    ASSERT_EQ(0, rs.fetchNext());
    EXPECT_EQ(1, rs.fetchNext()); // no connection to ask for page 2
    EXPECT_EQ(1, rs.fetchNext());
    // A failed page leaves the last row current and m_fetch_idx at 1.
    EXPECT_EQ("last", rs.getField(0));
    EXPECT_EQ(1u, rs.m_fetch_idx);
}

TEST(ResultRows, BuiltRowsWithoutAJobEndWithoutPaging) {
    // A row count larger than the rows held, and no job to page from.
    NavixQueryResultSet rs;
    rs.m_ResultRows.push_back({"a"});
    // Without m_jobId there is no page to ask for, so rows past those held end the set with 2
    // although m_irowNum says 5.
    rs.m_irowNum = 5;
    EXPECT_EQ(0, rs.fetchNext());
    EXPECT_EQ(2, rs.fetchNext());
}

TEST(ResultRows, EmptyResultAndNullArguments) {
    LogSpy log;
    NavixQueryResultSet rs;
    int32_t has = -1, count = -1;
    // An empty set answers DBHasResults with 1 and has 0, logging that the row count is 0, while
    // DBFetch answers 2 as at the end of rows.
    EXPECT_EQ(1, DBHasResults(&rs, &has));
    EXPECT_EQ(0, has);
    EXPECT_EQ(1u, log.count("m_irowNum == 0", clienttest::kLevelError));
    EXPECT_EQ(2, DBFetch(&rs));
    EXPECT_EQ(1u, log.count("Row number = 0."));
    EXPECT_EQ(1, rs.hasResults(nullptr));
    EXPECT_EQ(0, DBGetColumnCount(&rs, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(1, DBGetColumnCount(&rs, nullptr));

    // Each entry point refuses a null set with 1 and logs once, five lines in all.
    EXPECT_EQ(1, DBFetch(nullptr));
    EXPECT_EQ(1, DBHasResults(nullptr, &has));
    EXPECT_EQ(1, DBGetColumnCount(nullptr, &count));
    int32_t v, n, len;
    char buf[4];
    EXPECT_EQ(1, DBGetFieldAsInt(nullptr, 0, &v, &n));
    EXPECT_EQ(1, DBGetFieldAsCString(nullptr, 0, buf, 4, &len, &n));
    EXPECT_EQ(5u, log.count("Vorn resultset cannot be NULL.", clienttest::kLevelError));
}

TEST(ResultJobFlow, SynchronousAnswerIsUsedOnlyWhenItCarriesRows) {
    // No REST proxy: taking the polling path fails at once with "get job
    // status error", which tells the two paths apart.
    ConnProperty p = makeProperty();
    // Synchronous mode comes from the connection string; init is never called, so conn has no REST
    // proxy.
    NavixConnection conn(&p, "vkl.sql.syncMode.enabled=true");
    ASSERT_TRUE(conn.syncMode);
    navixrest::SubmitJobResp resp;
    resp.job_id = "job-1";
    resp.job_type = "QUERY";
    {
        LogSpy log;
        NavixQueryResultSet rs;
        rs.m_conn = &conn;
        // Without hasRows the answer is not used and the set polls the job, which fails at once.
        resp.hasRows = false;
        EXPECT_EQ(1, rs.procQueryStatement(resp));
        EXPECT_EQ(1u,
                  log.count("procQueryStatement][get job status error", clienttest::kLevelError));
    }
    {
        LogSpy log;
        NavixQueryResultSet rs;
        rs.m_conn = &conn;
        resp.hasRows = true; // present but empty: no rows, yet the columns it describes
        // The schema alone gives the column descriptions; with no rows procQueryStatement returns
        // 2 and logs, and fetching also returns 2.
        resp.schema.push_back(navixrest::SchemaField{"n", "INT"});
        EXPECT_EQ(2, rs.procQueryStatement(resp));
        EXPECT_EQ(1u, log.count("Do not have result."));
        ASSERT_EQ(1u, rs.m_columns.size());
        EXPECT_EQ(1u, rs.m_icolNum);
        EXPECT_EQ(2, rs.fetchNext());
    }
    {
        NavixQueryResultSet rs;
        rs.m_conn = &conn;
        // With two rows the answer is used as it stands: row count 2, two fetches, then 2 at the
        // end, with no page request.
        resp.rows = {{"1"}, {"2"}};
        EXPECT_EQ(0, rs.procQueryStatement(resp));
        EXPECT_EQ(1u, rs.m_icolNum);
        EXPECT_EQ(2u, rs.m_irowNum);
        EXPECT_EQ(0, rs.fetchNext());
        EXPECT_EQ(0, rs.fetchNext());
        EXPECT_EQ("2", rs.getField(0));
        EXPECT_EQ(2, rs.fetchNext());
    }
    {
        // The same answer without synchronous mode is polled.
        LogSpy log;
        // With syncMode off the same answer, rows included, is polled and fails.
        conn.syncMode = false;
        NavixQueryResultSet rs;
        rs.m_conn = &conn;
        EXPECT_EQ(1, rs.procQueryStatement(resp));
        EXPECT_EQ(1u,
                  log.count("procQueryStatement][get job status error", clienttest::kLevelError));
    }
}

TEST(ResultJobFlow, SubmitAnswerWithoutAUsableJobIdFailsAtOnce) {
    ConnProperty p = makeProperty();
    NavixConnection conn(&p, "");
    // An empty id and the ids "." and ".." are each refused with 1 and HY000 before any request;
    // every pass builds a fresh answer and set.
    for (const char* id : {"", ".", ".."}) {
        navixrest::SubmitJobResp resp;
        resp.job_id = id;
        resp.job_type = "QUERY";
        NavixQueryResultSet rs;
        rs.m_conn = &conn;
        EXPECT_EQ(1, rs.procQueryStatement(resp)) << "job id '" << id << "'";
        EXPECT_EQ("HY000", rs.diag.sqlstate);
        EXPECT_EQ(0u, rs.diag.message.find("VKL ODBC Unreadable service answer: the submit answer"))
            << rs.diag.message;
    }
}

// ---------------------------------------------------------------------------
// Statements handled inside the client

class LocalStatements : public ::testing::Test {
  protected:
    // Each test gets its own property and a connection from an empty string, so it starts with no
    // server settings and no REST proxy.
    ConnProperty prop = makeProperty();
    NavixConnection conn{&prop, ""};
    DiagRecord rec;
    NavixQueryResultSet* rs = nullptr;

    void SetUp() override { memset(&rec, 0, sizeof(rec)); }
    // The fixture owns rs: exec deletes the previous set before each call, and TearDown deletes
    // the last.
    void TearDown() override { delete rs; }
    int exec(const char* sql) {
        delete rs;
        rs = nullptr;
        return NavixExecute(&conn, sql, &rs, &rec);
    }
};

TEST_F(LocalStatements, UseTakesExactlyOneName) {
    // USE is answered inside the client: the database changes, rec reports success and the
    // returned set has no rows.
    EXPECT_EQ(0, exec("use sales"));
    EXPECT_EQ("sales", conn.database());
    ASSERT_NE(nullptr, rs);
    EXPECT_EQ(0, rec.nativeCode);
    EXPECT_STREQ("00000", rec.sqlState);
    EXPECT_STREQ("VKL ODBC Success.", rec.message);
    EXPECT_EQ(2, DBFetch(rs));

    // Rows: statement -> the database it switches to, or nullptr for a
    // refusal that leaves the database as it was.
    const struct {
        const char* sql;
        const char* database;
    } rows[] = {
        {"  \t USE other;\n", "other"},
        {"USE/*c*/db2", "db2"},
        {"Use x;;", nullptr},
        {"USE", nullptr},
        {"USE\tdb2 db3", nullptr},
        {"USE\ndb2; drop table t", nullptr},
        {"USE `db2`", "db2"},
        {"USE \"db2\"", "db2"},
        {"USE \"a\"\"b\"", "a\"b"},
        {"USE `a``b`", "a`b"},
        {"USE db2; drop table numbers", nullptr},
        {"USE db2 db1", nullptr},
        {"USE other \"db\"", nullptr},
        {"USE ..", nullptr},
    };
    // A name may be followed by one ";" and comments; backticks or double quotes may enclose it, a
    // doubled quote inside standing for one; a second name, a second ";", a following statement or
    // ".." is refused with 01000, leaving "before" in place.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sql);
        conn.setDatabase("before");
        if (r.database == nullptr) {
            EXPECT_EQ(1, exec(r.sql));
            EXPECT_EQ("before", conn.database());
            EXPECT_STREQ("01000", rec.sqlState);
            EXPECT_STREQ("VKL ODBC Invalid SQL syntax.", rec.message);
        } else {
            EXPECT_EQ(0, exec(r.sql));
            EXPECT_EQ(r.database, conn.database());
        }
    }
    EXPECT_STREQ("", conn.connProperty.DATABASE); // the record keeps the connect-time value
}

// A comment after the argument of SET or USE is no part of it.
TEST_F(LocalStatements, CommentsAreNoPartOfTheArgument) {
    const struct {
        const char* sql;
        const char* database; // or nullptr
        const char* setting;  // or nullptr
    } rows[] = {
        {"use db2 -- note", "db2", nullptr},
        {"USE db2 -- the customer's db", "db2", nullptr},
        {"use db2 /* note */", "db2", nullptr},
        {"use db2/* a */ /* b */", "db2", nullptr},
        {"use db2\t-- note", "db2", nullptr},
        {"use db2 --", "db2", nullptr},
        {"use db2 /* unterminated", "db2", nullptr},
        {"use `db--2` -- note", "db--2", nullptr},
        {"use \"db /*2*/\"", "db /*2*/", nullptr},
        {"set vkl.a=1 -- note", nullptr, "vkl.a=1"},
        {"set vkl.b=2 /* was 3 */", nullptr, "vkl.b=2"},
        {"set vkl.c=3 -- a=b", nullptr, "vkl.c=3"},
        {"set vkl.d = 4--note", nullptr, "vkl.d=4"},
        {"set vkl.g=a=b", nullptr, "vkl.g=a=b"}, // the value runs from the first "="
        {"set vkl.j=", nullptr, "vkl.j="},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sql);
        ASSERT_EQ(0, exec(r.sql));
        if (r.database != nullptr) {
            EXPECT_EQ(r.database, conn.database());
        } else {
            // serverConfSnapshot gives the current settings; only the presence of the expected
            // entry is checked.
            const std::vector<std::string> settings = conn.serverConfSnapshot();
            EXPECT_NE(settings.end(), std::find(settings.begin(), settings.end(), r.setting));
        }
    }
    // Nothing but a comment after the keyword: no argument.
    EXPECT_EQ(1, exec("use -- db3"));
    EXPECT_EQ(1, exec("set /* a=1 */"));
    EXPECT_STREQ("01000", rec.sqlState);
}

TEST_F(LocalStatements, UseNameIsKeptWhole) {
    // A name cut to a fixed field would send later jobs to another database.
    std::string name(300, 'd');
    // All 300 characters come back from database(), which is held apart from
    // connProperty.DATABASE.
    EXPECT_EQ(0, exec(("use " + name).c_str()));
    EXPECT_EQ(name, conn.database());
}

TEST_F(LocalStatements, SetChangesTheServerSettings) {
    // SET followed by a space stores the trimmed "key=value", and the mode key switches syncMode
    // as it does in the connection string.
    EXPECT_EQ(0, exec("set vkl.sql.syncMode.enabled = true ;"));
    EXPECT_TRUE(conn.syncMode);
    ASSERT_EQ(1u, conn.serverConfList.size());
    EXPECT_EQ("vkl.sql.syncMode.enabled=true", conn.serverConfList[0]);
    // SET takes any key, so "spark.x" is stored; it sorts before "vkl..." and becomes the first
    // entry.
    EXPECT_EQ(0, exec("SET spark.x=1")); // no prefix needed here
    ASSERT_EQ(2u, conn.serverConfList.size());
    EXPECT_EQ("spark.x=1", conn.serverConfList[0]);
    // Without a space the statement is a job for the service (none here).
    EXPECT_EQ(1, exec("SET\tvkl.y=1"));
    // With a tab after SET the statement goes to the service as a job; with no REST proxy it fails
    // with HY000, and the settings stay at two.
    EXPECT_EQ(2u, conn.serverConfList.size());
    EXPECT_EQ(1, rec.nativeCode);
    EXPECT_STREQ("HY000", rec.sqlState);
    EXPECT_STREQ("VKL ODBC System ERROR.", rec.message);
}

TEST_F(LocalStatements, RejectedSetGivesInvalidSyntax) {
    LogSpy log;
    // rs starts non-null so the test can see NavixExecute write nullptr to it on failure.
    rs = reinterpret_cast<NavixQueryResultSet*>(0x1); // must be overwritten
    EXPECT_EQ(1, NavixExecute(&conn, "set novalue", &rs, &rec));
    EXPECT_EQ(nullptr, rs);
    EXPECT_EQ(1, rec.nativeCode);
    EXPECT_STREQ("01000", rec.sqlState);
    EXPECT_STREQ("VKL ODBC Invalid SQL syntax.", rec.message);
    EXPECT_EQ(1u, log.count("conf format error.", clienttest::kLevelError));
    EXPECT_EQ(
        1u, log.count("Call NavixQueryResultSet::runSql error, ret = 1", clienttest::kLevelError));
    // An empty key is refused whatever follows the "=", and the list stays empty.
    EXPECT_EQ(1, exec("set  = 1=2"));
    EXPECT_EQ(1, exec("set =1"));
    EXPECT_TRUE(conn.serverConfList.empty());
}

TEST_F(LocalStatements, EmptyStatementReachesRunSqlAndFails) {
    LogSpy log;
    // Trimming the blanks and the ";" leaves nothing; the empty text reaches runSql, which answers
    // 42000.
    EXPECT_EQ(1, exec("   ;"));
    EXPECT_EQ(1u, log.count("query_str cannot be NULL", clienttest::kLevelError));
    EXPECT_EQ(1, rec.nativeCode);
    EXPECT_STREQ("42000", rec.sqlState);
    EXPECT_STREQ("VKL ODBC Empty statement.", rec.message);
}

TEST_F(LocalStatements, ArgumentChecksComeFirst) {
    LogSpy log;
    // keep and rec.nativeCode start at known values and neither changes, so each argument check
    // returns 1 before writing any output.
    NavixQueryResultSet* keep = reinterpret_cast<NavixQueryResultSet*>(0x1);
    rec.nativeCode = 42;
    EXPECT_EQ(1, NavixExecute(nullptr, "use a", &keep, &rec));
    EXPECT_EQ(1, NavixExecute(&conn, nullptr, &keep, &rec));
    EXPECT_EQ(1, NavixExecute(&conn, "use a", nullptr, &rec));
    EXPECT_EQ(1, NavixExecute(&conn, "use a", &keep, nullptr));
    EXPECT_EQ(reinterpret_cast<NavixQueryResultSet*>(0x1), keep);
    EXPECT_EQ(42, rec.nativeCode);
    EXPECT_STREQ("", conn.connProperty.DATABASE);
    // Each refused argument logs its own message once.
    EXPECT_EQ(1u, log.count("Connection cannot be NULL."));
    EXPECT_EQ(1u, log.count("Query string cannot be NULL."));
    EXPECT_EQ(1u, log.count("Result Pointer cannot be NULL."));
    EXPECT_EQ(1u, log.count("Diag message cannot be NULL."));
}

TEST_F(LocalStatements, AnsiStatementIsConvertedWhateverItsLength) {
    EnvGuard lc("LC_ALL", "en_US.CP1252");
    // charsetFlag 1 also means the statement arrives in the ANSI code page and is converted to
    // UTF-8 before USE is parsed.
    conn.connProperty.charsetFlag = 1;
    // Euro signs take three UTF-8 bytes each: more than twice the ANSI length.
    std::string euros(40, '\x80');
    // Forty single bytes become 120 UTF-8 bytes, and the database name holds all of them.
    EXPECT_EQ(0, exec(("use " + euros).c_str()));
    std::string expected;
    for (int i = 0; i < 40; ++i)
        expected += "\xE2\x82\xAC";
    EXPECT_EQ(expected, conn.database());
}

// Double quotes that quote identifiers become backticks; literals, comments
// and backtick names are copied as they are.
TEST(StatementText, IdentifierQuotesBecomeBackticks) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"select \"id\" from \"t\"", "select `id` from `t`"},
        {"select 'say \"hi\"'", "select 'say \"hi\"'"},
        {"select 'it''s \"x\"', \"id\"", "select 'it''s \"x\"', `id`"},
        {"select 'a\\'\"b', \"c\"", "select 'a\\'\"b', `c`"},
        {"select \"id\" -- the customer's id\nfrom \"customers\"",
         "select `id` -- the customer's id\nfrom `customers`"},
        {"select 1 -- \"not\" converted\r\n, \"x\"", "select 1 -- \"not\" converted\r\n, `x`"},
        {"select /* it's \"a\" comment */ \"id\"", "select /* it's \"a\" comment */ `id`"},
        {"select /* unterminated \"x\"", "select /* unterminated \"x\""},
        {"select \"customer's id\", 'lit' from t", "select `customer's id`, 'lit' from t"},
        {"select \"a--b\", \"c/*d\" from t", "select `a--b`, `c/*d` from t"},
        {"select `it's`, \"x\"", "select `it's`, `x`"},
        {"select '--', \"x\", '/*'", "select '--', `x`, '/*'"},
        {"select 5-3 - -1, \"x\"", "select 5-3 - -1, `x`"},
        {"select 4/2 */ \"x\"", "select 4/2 */ `x`"},
        // "" inside a double-quoted name is one ", which a backtick name
        // keeps as it is; a backtick inside is doubled, so the name cannot
        // end early.
        {"select \"a\"\"b\"", "select `a\"b`"},
        {"select \"\"\"\"", "select `\"`"},
        {"select \"\"", "select ``"},
        {"select \"a`b\"", "select `a``b`"},
        {"select \"x`; drop table t; --\" from t", "select `x``; drop table t; --` from t"},
        {"select \"`\"", "select ````"},
        {"select \"a``b\", `c``d`", "select `a````b`, `c``d`"},
        // Touching names stay two names.
        {"select \"a\"`b`, `c`\"d\", `e``f`", "select `a` `b`, `c` `d`, `e``f`"},
        {"select \"open", "select `open"},
        {"select \"open\"\"", "select `open\""},
        {"select \"open`", "select `open``"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, clienttext::backtickIdentifierQuotes(c.in)) << c.in;
    }
}

// ---------------------------------------------------------------------------
// Catalog sets

TEST(CatalogSets, TableListStatement) {
    // An empty pattern lists all tables; otherwise the pattern goes into a like clause with each
    // "%" turned into "*", while "_" and double quotes are kept.
    EXPECT_EQ("show tables", NavixTableResultSet::buildStatement(""));
    EXPECT_EQ("show tables like 'ab*c*'", NavixTableResultSet::buildStatement("ab%c%"));
    EXPECT_EQ("show tables like 'a_b\"c'", NavixTableResultSet::buildStatement("a_b\"c"));
}

TEST(CatalogSets, TableListRefusesQuoteAndBackslash) {
    ConnProperty p = makeProperty();
    NavixConnection conn(&p, "");
    // A single quote or backslash would break the quoted pattern, so DBTables refuses it with
    // 01000 and writes nullptr to rs.
    for (const char* pattern : {"a'b", "x\\", "'; drop table t; --"}) {
        DiagRecord rec;
        memset(&rec, 0, sizeof(rec));
        NavixQueryResultSet* rs = reinterpret_cast<NavixQueryResultSet*>(0x1);
        EXPECT_EQ(1, DBTables(&conn, pattern, &rs, &rec)) << pattern;
        EXPECT_EQ(nullptr, rs);
        EXPECT_EQ(1, rec.nativeCode);
        EXPECT_STREQ("01000", rec.sqlState);
        EXPECT_STREQ("VKL ODBC Invalid SQL syntax.", rec.message);
    }
}

TEST(CatalogSets, TableListCellsAndShortRows) {
    NavixTableResultSet rs;
    int32_t count = 0;
    // The table set reports five fixed columns whatever m_columns holds; past index 4, names
    // answer "" and types CLIENT_TYPE_UNKNOWN.
    EXPECT_EQ(0, rs.getColumnCount(&count));
    EXPECT_EQ(5, count);
    EXPECT_EQ("TABLE_TYPE", rs.getColumnName(3));
    EXPECT_EQ("STRING", rs.getColumnTypeName(4));
    EXPECT_EQ(CLIENT_TYPE_STRING, rs.getColumnType(0));
    EXPECT_EQ("", rs.getColumnName(5));
    EXPECT_EQ(CLIENT_TYPE_UNKNOWN, rs.getColumnType(5));

    // The held rows have two cells each, database and table name, which the five columns are
    // mapped onto.
    rs.m_ResultRows = {{"db1", "t1"}, {"db1"}};
    rs.m_irowNum = 2;
    rs.m_icolNum = 2;
    ASSERT_EQ(0, rs.fetchNext());
    // The first two columns both take the database cell, the third the table name, the fourth is
    // always "TABLE" and the fifth empty; none reads as NULL.
    const char* cells[] = {"db1", "db1", "t1", "TABLE", ""};
    for (uint32_t i = 0; i < 5; ++i) {
        int32_t isNull = -1;
        EXPECT_EQ(cells[i], text(&rs, i, 64, nullptr, &isNull)) << i;
        EXPECT_EQ(0, isNull);
    }
    // Column 9 lies past the five yet reads as an empty text with return 0, unlike an out-of-range
    // index on a query set.
    EXPECT_EQ("", text(&rs, 9));
    ASSERT_EQ(0, rs.fetchNext());
    EXPECT_EQ("db1", text(&rs, 0));
    // The row lacks its second cell: TABLE_NAME fails, as a query's would.
    EXPECT_EQ("<fail>", text(&rs, 2));
    // A row of no cells fails the three columns drawn from cells, while the constant TABLE column
    // still answers.
    rs.m_ResultRows = {{}};
    rs.m_fetch_idx = 0;
    ASSERT_EQ(0, rs.fetchNext()); // a row of no cells
    EXPECT_EQ("<fail><fail><fail>TABLE", text(&rs, 0) + text(&rs, 1) + text(&rs, 2) + text(&rs, 3));
}

TEST(CatalogSets, ColumnRowsFromTheTypeTable) {
    // Each addColumnRow call appends one 18-cell row for tableName from a column name, type text,
    // remark and ordinal.
    NavixColumnResultSet rs;
    rs.tableName = "t1";
    rs.addColumnRow("price", "decimal(10,2)", "the price", 1);
    rs.addColumnRow("id", "int", "", 2);
    rs.addColumnRow("name", "varchar(20)", "", 3);
    rs.addColumnRow("s", "short", "", 4);
    rs.addColumnRow("l", "long", "", 5);
    ASSERT_EQ(5u, rs.m_ResultRows.size());
    const std::string null(navixrest::kNullCell);
    // The first row in full; kNullCell marks the cells that read as NULL.
    NavixRow first = {"",   "",  "t1", "price", "3", "decimal(10,2)",
                      "11", "8", null, "10",    "1", "the price",
                      "",   "3", null, "334",   "1", "YES"};
    EXPECT_EQ(first, rs.m_ResultRows[0]);
    auto pick = [&](int r, std::vector<int> idx) {
        std::vector<std::string> out;
        for (int i : idx)
            out.push_back(rs.m_ResultRows[r][i]);
        return out;
    };
    // The code at index 4 equals the type-info code for the same name matched without case: "int"
    // and "short" give 4, "long" gives -5, "decimal(10,2)" gives 3, while "varchar(20)" gives 0;
    // index 16 holds the ordinal passed.
    EXPECT_EQ((std::vector<std::string>{"4", "int", "11", "4", "4", "334", "2"}),
              pick(1, {4, 5, 6, 7, 13, 15, 16}));
    EXPECT_EQ((std::vector<std::string>{"0", "varchar(20)", "334", "334", "0"}),
              pick(2, {4, 5, 6, 7, 13}));
    EXPECT_EQ((std::vector<std::string>{"4", "6", "2"}), pick(3, {4, 6, 7}));
    EXPECT_EQ((std::vector<std::string>{"-5", "11", "4"}), pick(4, {4, 6, 7}));
    int32_t count = 0;
    // Like the table set, the column set reports a fixed count, here 18, and answers "" past the
    // last column.
    EXPECT_EQ(0, rs.getColumnCount(&count));
    EXPECT_EQ(18, count);
    EXPECT_EQ("IS_NULLABLE", rs.getColumnName(17));
    EXPECT_EQ("SMALLINT", rs.getColumnTypeName(4));
    EXPECT_EQ(CLIENT_TYPE_INT, rs.getColumnType(15));
    EXPECT_EQ("", rs.getColumnName(18));
}

TEST(CatalogSets, TypeInfoRowsCellByCell) {
    DiagRecord rec;
    memset(&rec, 0, sizeof(rec));
    NavixQueryResultSet* rs = nullptr;
    // Type 0 is the only one accepted; the set is built without a connection, so m_conn stays
    // null.
    ASSERT_EQ(0, DBGetTypeInfo(0, &rs, &rec));
    ASSERT_NE(nullptr, rs);
    EXPECT_STREQ("00000", rec.sqlState);
    int32_t count = 0;
    EXPECT_EQ(0, DBGetColumnCount(rs, &count));
    EXPECT_EQ(19, count);
    // Fifteen rows of nineteen cells; each "null" here must also report isNull 1, so it is a NULL
    // cell and not the text.
    const char* expected[15][19] = {
        {"INT", "4", "4", "null", "null", "null", "1", "1", "3", "1", "0", "0", "INT", "null",
         "null", "4", "null", "null", "null"},
        {"STRING", "12", "334", "null", "null", "null", "1", "1", "3", "null", "0", "null",
         "STRING", "null", "null", "12", "null", "null", "null"},
        {"DOUBLE", "8", "8", "null", "null", "null", "1", "1", "3", "1", "0", "0", "DOUBLE", "null",
         "null", "8", "null", "null", "null"},
        {"DECIMAL", "3", "8", "null", "null", "null", "1", "1", "3", "1", "0", "0", "DECIMAL",
         "null", "null", "3", "null", "null", "null"},
        {"BOOLEAN", "5", "4", "null", "null", "null", "1", "1", "3", "null", "0", "null", "BOOLEAN",
         "null", "null", "5", "null", "null", "null"},
        {"SHORT", "4", "2", "null", "null", "null", "1", "1", "3", "1", "0", "0", "SHORT", "null",
         "null", "4", "null", "null", "null"},
        {"SMALLINT", "5", "2", "null", "null", "null", "1", "1", "3", "1", "0", "0", "SMALLINT",
         "null", "null", "5", "null", "null", "null"},
        {"BIGINT", "-5", "8", "null", "null", "null", "1", "1", "3", "1", "0", "0", "BIGINT",
         "null", "null", "-5", "null", "null", "null"},
        {"LONG", "-5", "4", "null", "null", "null", "1", "1", "3", "1", "0", "0", "LONG", "null",
         "null", "-5", "null", "null", "null"},
        {"TIMESTAMP", "93", "334", "null", "null", "null", "1", "1", "3", "null", "0", "null",
         "TIMESTAMP", "null", "null", "93", "null", "null", "null"},
        {"CHAR", "12", "334", "null", "null", "null", "1", "1", "3", "null", "0", "null", "CHAR",
         "null", "null", "12", "null", "null", "null"},
        {"VARCHAR", "12", "334", "null", "null", "null", "1", "1", "3", "null", "0", "null",
         "VARCHAR", "null", "null", "12", "null", "null", "null"},
        {"DATE", "91", "334", "null", "null", "null", "1", "1", "3", "null", "0", "null", "DATE",
         "null", "null", "91", "null", "null", "null"},
        {"TINYINT", "-6", "1", "null", "null", "null", "1", "1", "3", "1", "0", "0", "TINYINT",
         "null", "null", "-6", "null", "null", "null"},
        {"FLOAT", "6", "4", "null", "null", "null", "1", "1", "3", "1", "0", "0", "FLOAT", "null",
         "null", "6", "null", "null", "null"},
    };
    for (int r = 0; r < 15; ++r) {
        ASSERT_EQ(0, DBFetch(rs)) << r;
        for (uint32_t c = 0; c < 19; ++c) {
            int32_t isNull = -1;
            std::string cell = text(rs, c, 64, nullptr, &isNull);
            EXPECT_EQ(expected[r][c], cell) << r << "," << c;
            EXPECT_EQ(std::string(expected[r][c]) == "null" ? 1 : 0, isNull) << r << "," << c;
        }
    }
    // The last column is reachable by the numeric getters and is NULL.
    int32_t v = 5, n = 0;
    // Column 18 answers a numeric getter with isNull 1.
    EXPECT_EQ(0, DBGetFieldAsInt(rs, 18, &v, &n));
    EXPECT_EQ(1, n);
    // After the fifteenth row the set ends with 2.
    EXPECT_EQ(2, DBFetch(rs));
    EXPECT_EQ(nullptr, rs->m_conn);
    delete rs;
}

TEST(CatalogSets, TypeInfoOnlyForAllTypes) {
    LogSpy log;
    DiagRecord rec;
    memset(&rec, 0, sizeof(rec));
    NavixQueryResultSet* rs = reinterpret_cast<NavixQueryResultSet*>(0x1);
    // Any type other than 0 is refused with HYC00 and nullptr in rs; the error is logged by the
    // type-info call and again by its caller.
    EXPECT_EQ(1, DBGetTypeInfo(4, &rs, &rec));
    EXPECT_EQ(nullptr, rs);
    EXPECT_STREQ("HYC00", rec.sqlState);
    EXPECT_STREQ("VKL ODBC Only support to GetTypeInfo for SQL_ALL_TYPES", rec.message);
    EXPECT_EQ(1u,
              log.count("Only support to GetTypeInfo for SQL_ALL_TYPES", clienttest::kLevelError));
    EXPECT_EQ(1u, log.count("Call NavixTypeInfoResultSet::getTypeInfo error, ret = 1",
                            clienttest::kLevelError));
    // A null output or record pointer also returns 1.
    EXPECT_EQ(1, DBGetTypeInfo(0, nullptr, &rec));
    EXPECT_EQ(1, DBGetTypeInfo(0, &rs, nullptr));
}

TEST(CatalogSets, DestroyedAsTheirOwnClassThroughTheBasePointer) {
    // Long texts live on the heap: a destructor that skipped the subclass
    // would leak them (caught under the address sanitizer).
    NavixQueryResultSet* rs = new NavixColumnResultSet();
    // Strings of 100 and 200 characters are too long for the usual small-string storage, so they
    // live on the heap and a skipped subclass destructor would leak them.
    static_cast<NavixColumnResultSet*>(rs)->tableName = std::string(200, 't');
    static_cast<NavixColumnResultSet*>(rs)->addColumnRow(std::string(100, 'c'), "INT",
                                                         std::string(100, 'r'), 1);
    // The tests never delete the ColumnDesc pointers pushed into m_columns and leave freeing them
    // to the set.
    rs->m_columns.push_back(new ColumnDesc(std::string(64, 'n'), "STRING"));
    delete rs;
    NavixQueryResultSet* t = new NavixTableResultSet();
    t->m_columns.push_back(new ColumnDesc(std::string(64, 'n'), "STRING"));
    delete t;
    SUCCEED();
}

TEST(CatalogSets, CatalogArgumentChecks) {
    LogSpy log;
    ConnProperty p = makeProperty();
    NavixConnection conn(&p, "");
    DiagRecord rec;
    memset(&rec, 0, sizeof(rec));
    NavixQueryResultSet* rs = nullptr;
    // Each null argument of DBTables and DBColumns returns 1; the null-connection message is
    // logged once per function, and the null pattern and table name once each.
    EXPECT_EQ(1, DBTables(nullptr, "", &rs, &rec));
    EXPECT_EQ(1, DBTables(&conn, nullptr, &rs, &rec));
    EXPECT_EQ(1, DBTables(&conn, "", nullptr, &rec));
    EXPECT_EQ(1, DBTables(&conn, "", &rs, nullptr));
    EXPECT_EQ(1, DBColumns(nullptr, "t", &rs, &rec));
    EXPECT_EQ(1, DBColumns(&conn, nullptr, &rs, &rec));
    EXPECT_EQ(1u, log.count("tbl_search_pattern cannot be NULL."));
    EXPECT_EQ(1u, log.count("tableName cannot be NULL."));
    EXPECT_EQ(2u, log.count("Connection cannot be NULL."));
}
