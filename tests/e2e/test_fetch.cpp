// Cells of every service type converted to every supported C type, with
// SQLGetData and with bound columns, against the emulator's table
// db1.all_types (row 1: maxima, row 2: minima and non-ASCII text, row 3: NULLs).
#include "OdbcHarness.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace e2e;

namespace {

// Columns of all_types, in order.
enum Col : SQLUSMALLINT {
    // Column numbers are 1-based, as ODBC counts them; each enumerator is one more than the one
    // before, so C_TIMESTAMP is 14, the column count that open() asserts.
    ID = 1,
    C_BOOLEAN,
    C_TINYINT,
    C_SMALLINT,
    C_INT,
    C_BIGINT,
    C_FLOAT,
    C_DOUBLE,
    C_DECIMAL,
    C_STRING,
    C_VARCHAR,
    C_CHAR,
    C_DATE,
    C_TIMESTAMP
};
// Every column number in result order; the NULL tests loop over it and skip ID, the only cell of
// row 3 that holds a value.
const SQLUSMALLINT kAllCols[] = {ID,        C_BOOLEAN, C_TINYINT, C_SMALLINT, C_INT,
                                 C_BIGINT,  C_FLOAT,   C_DOUBLE,  C_DECIMAL,  C_STRING,
                                 C_VARCHAR, C_CHAR,    C_DATE,    C_TIMESTAMP};

// Each test starts with its own connection and the all_types result executed but not yet fetched;
// current records how many rows have been fetched, so that row() only ever moves forward.
class Fetch : public ::testing::Test {
  protected:
    // A fatal assertion inside open() ends SetUp with a fatal failure, and googletest then skips
    // the test body.
    void SetUp() override { open(); }

    // The statement is dropped before the connection is replaced, so the old statement goes before
    // the connection it was made on; extra is passed on to akskConnStr for the connection string.
    void open(const std::string& extra = "") {
        st.reset();
        conn = std::make_unique<Connection>();
        E2E_CONNECT(*conn, akskConnStr(testProject(), extra));
        st = std::make_unique<Statement>(*conn);
        E2E_EXEC(*st, "select * from all_types order by id");
        // 14 columns, ID through C_TIMESTAMP; every column constant used by the tests relies on
        // this order.
        ASSERT_EQ(14, st->numCols());
    }

    // Moves to row n (1-based) of the result; rows are fetched in order.
    void row(int n) {
        // Fetches until current reaches n, one SQLFetch per row: row(3) from the start makes three
        // fetches. Asking for an earlier row fetches nothing and fails the check below, e.g.
        // row(1) after row(2) leaves current at 2.
        while (current < n) {
            ASSERT_EQ(SQL_SUCCESS, SQLFetch(st->h)) << st->diagText();
            ++current;
        }
        ASSERT_EQ(n, current) << "rows must be visited in order";
    }

    // A value goes out once; reading another column first starts it over.
    void other(SQLUSMALLINT col) {
        // Reading any other column ends the part-read state of col, so the next SQLGetData on col
        // gives its value from the start; the result and the return code are not needed.
        SQLINTEGER id = 0;
        SQLLEN ind = 0;
        // When col is ID itself, C_INT is read instead, since reading ID would use up the very
        // value that is meant to start over.
        SQLGetData(st->h, col == ID ? C_INT : ID, SQL_C_SLONG, &id, sizeof id, &ind);
    }

    template <typename T>
    SQLRETURN get(SQLUSMALLINT col, SQLSMALLINT cType, T* value, SQLLEN* ind) {
        // Starts the column over and fills the target with 0x5A bytes, so a conversion that writes
        // nothing is visible; the buffer length is sizeof(T), e.g. 4 for SQLINTEGER and 16 for
        // SQL_TIMESTAMP_STRUCT.
        other(col);
        memset(value, 0x5A, sizeof(T));
        return SQLGetData(st->h, col, cType, value, sizeof(T), ind);
    }

    // The SQLSTATE of the first diagnostic record on the statement, the one the last call left.
    std::string state() { return diag(SQL_HANDLE_STMT, st->h).state; }

    // Reads a cell as text; the indicator goes to *ind.
    std::string text(SQLUSMALLINT col, SQLLEN bufLen, SQLLEN* ind, SQLRETURN* rc) {
        // Eight guard bytes past bufLen, all 0x5A, show a write beyond the length given; with
        // bufLen 0 the vector still has 8 bytes, so buf.data() is never null.
        std::vector<char> buf(bufLen + 8, 0x5A);
        *rc = SQLGetData(st->h, col, SQL_C_CHAR, buf.data(), bufLen, ind);
        // Only the first byte after the allowed length is checked; the driver may use all bufLen
        // bytes, NUL included.
        EXPECT_EQ(0x5A, buf[bufLen]) << "written past the buffer, column " << col;
        // strnlen stops at the driver's NUL or at bufLen, so with bufLen 0 the result is empty
        // even when nothing was written.
        return std::string(buf.data(), strnlen(buf.data(), bufLen));
    }
    // Reads the whole value into 1024 bytes and expects it in one call; the indicator is the byte
    // length without the NUL, e.g. 5 for "hello".
    std::string text(SQLUSMALLINT col) {
        SQLLEN ind = 0;
        SQLRETURN rc;
        std::string t = text(col, 1024, &ind, &rc);
        EXPECT_EQ(SQL_SUCCESS, rc) << "column " << col;
        EXPECT_EQ(static_cast<SQLLEN>(t.size()), ind) << "column " << col;
        return t;
    }

    // Owned through pointers so that open() can replace both, statement first, in a test that
    // needs other connection options.
    std::unique_ptr<Connection> conn;
    std::unique_ptr<Statement> st;
    // Rows fetched so far on st; 0 before the first fetch.
    int current = 0;
};

} // namespace

// Row 1 holds the maxima of the integer types; every column is read once as SQL_C_CHAR, the value
// starting fresh each time since text() follows no other read of the same column.
TEST_F(Fetch, EveryColumnAsText) {
    row(1);
    EXPECT_EQ("1", text(ID));
    EXPECT_EQ("true", text(C_BOOLEAN));
    EXPECT_EQ("127", text(C_TINYINT));
    EXPECT_EQ("32767", text(C_SMALLINT));
    EXPECT_EQ("2147483647", text(C_INT));
    EXPECT_EQ("9223372036854775807", text(C_BIGINT));
    EXPECT_EQ("1.5", text(C_FLOAT));
    EXPECT_EQ("3.141592653589793", text(C_DOUBLE));
    // The decimal keeps its two digits of fraction as text, while the same cell read as a double
    // in FloatingPoint is 12.5.
    EXPECT_EQ("12.50", text(C_DECIMAL));
    EXPECT_EQ("hello", text(C_STRING));
    EXPECT_EQ("varchar text", text(C_VARCHAR));
    EXPECT_EQ("abc", text(C_CHAR));
    EXPECT_EQ("2024-01-15", text(C_DATE));
    // Milliseconds since the epoch become local time (the tests run in UTC),
    // whole seconds.
    EXPECT_EQ("2024-01-15 10:30:45", text(C_TIMESTAMP));

    // Row 2 holds minima and non-ASCII text; only the columns whose text differs from row 1 in an
    // interesting way are checked.
    row(2);
    EXPECT_EQ("false", text(C_BOOLEAN));
    EXPECT_EQ("-9223372036854775808", text(C_BIGINT));
    EXPECT_EQ("-99999999.99", text(C_DECIMAL));
    // CHARSET=UTF-8: text passes unchanged.
    EXPECT_EQ("M\xC3\xBCller", text(C_STRING));
    // Multibyte UTF-8 text also passes byte for byte when CHARSET is UTF-8.
    EXPECT_EQ("\xE6\x9D\xB1\xE4\xBA\xAC", text(C_VARCHAR));
    EXPECT_EQ("1970-01-01", text(C_DATE));
    // Zero milliseconds since the epoch, shown in UTC: midnight of the first day.
    EXPECT_EQ("1970-01-01 00:00:00", text(C_TIMESTAMP));
}

TEST_F(Fetch, ValueGoesOutOnceThenNoData) {
    row(1);
    EXPECT_EQ("hello", text(C_STRING));
    char buf[64];
    SQLLEN ind = 0;
    // A second read of a value already given out in full returns SQL_NO_DATA, not the value again.
    EXPECT_EQ(SQL_NO_DATA, SQLGetData(st->h, C_STRING, SQL_C_CHAR, buf, sizeof buf, &ind));
    // The loop that reads until SQL_NO_DATA ends, with the whole value.
    std::string all;
    int calls = 0;
    // The usual read-until-SQL_NO_DATA loop; the limit of 10 stops a driver that never says
    // SQL_NO_DATA. The text fits 64 bytes, so the first call gives it all and increments calls to
    // 1, and the second returns SQL_NO_DATA before calls is incremented again.
    while (SQLGetData(st->h, C_VARCHAR, SQL_C_CHAR, buf, sizeof buf, &ind) != SQL_NO_DATA &&
           ++calls < 10)
        all += buf;
    EXPECT_EQ("varchar text", all);
    EXPECT_EQ(1, calls);
    // Numbers too: one read, then no data.
    SQLBIGINT v = 0;
    // get() reads another column first, so this BIGINT read starts fresh even though row 1 was
    // touched before.
    EXPECT_EQ(SQL_SUCCESS, get(C_BIGINT, SQL_C_SBIGINT, &v, &ind));
    EXPECT_EQ(SQL_NO_DATA, SQLGetData(st->h, C_BIGINT, SQL_C_SBIGINT, &v, sizeof v, &ind));
    // v still holds the value of the first read, so the SQL_NO_DATA call left the target alone.
    EXPECT_EQ(std::numeric_limits<SQLBIGINT>::max(), v);
    // Another column in between starts the value over.
    other(C_BIGINT);
    // After another column is read, the same BIGINT is given out again, now as text.
    EXPECT_EQ("9223372036854775807", text(C_BIGINT));
}

// Numbers to every integer width: the value, or the SQLSTATE that says why
// there is none.
TEST_F(Fetch, IntegersOfEveryWidth) {
    // Rows that expect SQL_ERROR give only five fields and leave value and ind at 0; ind is the
    // byte width the driver must report, e.g. 2 for SQL_C_SSHORT.
    struct Row {
        int row;
        SQLUSMALLINT col;
        SQLSMALLINT cType;
        SQLRETURN rc;
        const char* state;
        long long value = 0;
        SQLLEN ind = 0;
    } rows[] = {
        {1, C_INT, SQL_C_SLONG, SQL_SUCCESS, "", 2147483647, 4},
        {1, C_INT, SQL_C_LONG, SQL_SUCCESS, "", 2147483647, 4},
        {1, C_SMALLINT, SQL_C_SLONG, SQL_SUCCESS, "", 32767, 4},
        {1, C_TINYINT, SQL_C_SLONG, SQL_SUCCESS, "", 127, 4},
        {1, C_INT, SQL_C_ULONG, SQL_SUCCESS, "", 2147483647, 4},
        {1, C_SMALLINT, SQL_C_SSHORT, SQL_SUCCESS, "", 32767, 2},
        {1, C_SMALLINT, SQL_C_SHORT, SQL_SUCCESS, "", 32767, 2},
        {1, C_SMALLINT, SQL_C_USHORT, SQL_SUCCESS, "", 32767, 2},
        {1, C_TINYINT, SQL_C_STINYINT, SQL_SUCCESS, "", 127, 1},
        {1, C_TINYINT, SQL_C_TINYINT, SQL_SUCCESS, "", 127, 1},
        {1, C_TINYINT, SQL_C_UTINYINT, SQL_SUCCESS, "", 127, 1},
        {1, C_BIGINT, SQL_C_SBIGINT, SQL_SUCCESS, "", std::numeric_limits<SQLBIGINT>::max(), 8},
        {1, C_BIGINT, SQL_C_UBIGINT, SQL_SUCCESS, "", std::numeric_limits<SQLBIGINT>::max(), 8},
        // Outside the target's range.
        {1, C_INT, SQL_C_SSHORT, SQL_ERROR, "22003"},
        {1, C_SMALLINT, SQL_C_STINYINT, SQL_ERROR, "22003"},
        {1, C_BIGINT, SQL_C_SLONG, SQL_ERROR, "22003"},
        {1, C_BIGINT, SQL_C_ULONG, SQL_ERROR, "22003"},
        // A dropped fraction is reported.
        {1, C_DECIMAL, SQL_C_SLONG, SQL_SUCCESS_WITH_INFO, "01S07", 12, 4},
        {1, C_DOUBLE, SQL_C_SBIGINT, SQL_SUCCESS_WITH_INFO, "01S07", 3, 8},
        {1, C_FLOAT, SQL_C_SSHORT, SQL_SUCCESS_WITH_INFO, "01S07", 1, 2},
        // Text that is no number.
        {1, C_DATE, SQL_C_SLONG, SQL_ERROR, "22018"},
        {1, C_STRING, SQL_C_SLONG, SQL_ERROR, "22018"},
        {2, C_INT, SQL_C_SLONG, SQL_SUCCESS, "", std::numeric_limits<SQLINTEGER>::min(), 4},
        {2, C_SMALLINT, SQL_C_SSHORT, SQL_SUCCESS, "", -32768, 2},
        {2, C_TINYINT, SQL_C_STINYINT, SQL_SUCCESS, "", -128, 1},
        {2, C_BIGINT, SQL_C_SBIGINT, SQL_SUCCESS, "", std::numeric_limits<SQLBIGINT>::min(), 8},
        // A negative value has no unsigned form.
        {2, C_SMALLINT, SQL_C_USHORT, SQL_ERROR, "22003"},
        {2, C_TINYINT, SQL_C_UTINYINT, SQL_ERROR, "22003"},
        {2, C_BIGINT, SQL_C_UBIGINT, SQL_ERROR, "22003"},
        // -2.5e-10 is 0 as an integer, its fraction dropped.
        {2, C_DOUBLE, SQL_C_SLONG, SQL_SUCCESS_WITH_INFO, "01S07", 0, 4},
        {2, C_DECIMAL, SQL_C_SLONG, SQL_SUCCESS_WITH_INFO, "01S07", -99999999, 4},
    };
    // row() only moves forward, so every entry for row 1 has to come before every entry for row 2,
    // as the table lists them.
    for (const Row& r : rows) {
        row(r.row);
        SCOPED_TRACE("row " + std::to_string(r.row) + " column " + std::to_string(r.col) +
                     " as C type " + std::to_string(r.cType));
        // Several entries read the same column, e.g. C_INT as SQL_C_SLONG and then SQL_C_LONG, so
        // each starts the column over first.
        other(r.col);
        // 16 bytes of 0x5A with a length of 8 given to the driver: the widest integer fits, and
        // the bytes after the value stay visible to the checks below.
        unsigned char target[16];
        memset(target, 0x5A, sizeof target);
        // -99 is an indicator value no successful read produces, so an untouched indicator can be
        // told apart.
        SQLLEN ind = -99;
        EXPECT_EQ(r.rc, SQLGetData(st->h, r.col, r.cType, target, 8, &ind));
        if (r.rc != SQL_SUCCESS) {
            EXPECT_EQ(r.state, state());
        }
        if (r.rc == SQL_ERROR) {
            // A refused conversion writes neither the indicator nor the first byte of the target.
            EXPECT_EQ(-99, ind);
            EXPECT_EQ(0x5A, target[0]);
            continue;
        }
        // ASSERT here, since the decoding below takes the width from the C type and a wrong width
        // would make the value check meaningless.
        ASSERT_EQ(r.ind, ind);
        long long v = 0;
        // Each width is copied out with memcpy, and the tinyint byte is cast to a signed char, so
        // the byte 0x80 of row 2 reads as -128.
        switch (r.cType) {
        case SQL_C_UTINYINT:
            v = target[0];
            break;
        case SQL_C_TINYINT:
        case SQL_C_STINYINT:
            v = static_cast<SQLSCHAR>(target[0]);
            break;
        case SQL_C_USHORT: {
            SQLUSMALLINT x;
            memcpy(&x, target, 2);
            v = x;
            break;
        }
        case SQL_C_SHORT:
        case SQL_C_SSHORT: {
            SQLSMALLINT x;
            memcpy(&x, target, 2);
            v = x;
            break;
        }
        case SQL_C_ULONG: {
            SQLUINTEGER x;
            memcpy(&x, target, 4);
            v = x;
            break;
        }
        case SQL_C_LONG:
        case SQL_C_SLONG: {
            SQLINTEGER x;
            memcpy(&x, target, 4);
            v = x;
            break;
        }
        // SQL_C_SBIGINT and SQL_C_UBIGINT, both 8 bytes; the unsigned case only holds values up to
        // the signed maximum here, so long long holds them whole.
        default:
            memcpy(&v, target, 8);
            break;
        }
        EXPECT_EQ(r.value, v);
        // target[ind] is the byte just after the value, e.g. target[4] for a 4-byte SQL_C_SLONG,
        // and must still be 0x5A.
        EXPECT_EQ(0x5A, target[ind]) << "written past the value";
    }
}

// True reads as 1 and false as 0 whatever the integer width; each target starts at -1 (7 for the
// unsigned one) so a value left in place would not pass as 0 or 1.
TEST_F(Fetch, BooleanReadsAsOneAndZeroThroughEveryNumericType) {
    SQLLEN ind = 0;
    for (int r : {1, 2}) {
        row(r);
        const int expected = r == 1 ? 1 : 0;
        SQLINTEGER i32 = -1;
        EXPECT_EQ(SQL_SUCCESS, get(C_BOOLEAN, SQL_C_SLONG, &i32, &ind));
        EXPECT_EQ(expected, i32);
        SQLSMALLINT i16 = -1;
        EXPECT_EQ(SQL_SUCCESS, get(C_BOOLEAN, SQL_C_SSHORT, &i16, &ind));
        EXPECT_EQ(expected, i16);
        SQLSCHAR i8 = -1;
        EXPECT_EQ(SQL_SUCCESS, get(C_BOOLEAN, SQL_C_STINYINT, &i8, &ind));
        EXPECT_EQ(expected, i8);
        SQLBIGINT i64 = -1;
        EXPECT_EQ(SQL_SUCCESS, get(C_BOOLEAN, SQL_C_SBIGINT, &i64, &ind));
        EXPECT_EQ(expected, i64);
        SQLUINTEGER u32 = 7;
        EXPECT_EQ(SQL_SUCCESS, get(C_BOOLEAN, SQL_C_ULONG, &u32, &ind));
        EXPECT_EQ(static_cast<SQLUINTEGER>(expected), u32);
    }
}

TEST_F(Fetch, FloatingPoint) {
    SQLLEN ind = 0;
    row(1);
    SQLDOUBLE d = 0;
    EXPECT_EQ(SQL_SUCCESS, get(C_DOUBLE, SQL_C_DOUBLE, &d, &ind));
    // Compared exactly: the double must come through with no rounding at all.
    EXPECT_EQ(3.141592653589793, d);
    // 8 is sizeof(SQLDOUBLE); the indicator of a fixed-size C type is its size.
    EXPECT_EQ(8, ind);
    EXPECT_EQ(SQL_SUCCESS, get(C_DECIMAL, SQL_C_DOUBLE, &d, &ind));
    EXPECT_EQ(12.5, d);
    EXPECT_EQ(SQL_SUCCESS, get(C_INT, SQL_C_DOUBLE, &d, &ind));
    EXPECT_EQ(2147483647.0, d);
    SQLREAL f = 0;
    EXPECT_EQ(SQL_SUCCESS, get(C_FLOAT, SQL_C_FLOAT, &f, &ind));
    EXPECT_EQ(1.5f, f);
    EXPECT_EQ(4, ind);
    EXPECT_EQ(SQL_SUCCESS, get(C_DOUBLE, SQL_C_FLOAT, &f, &ind));
    // A double read as SQL_C_FLOAT is narrowed the way a C cast narrows it.
    EXPECT_EQ(static_cast<float>(3.141592653589793), f);

    row(2);
    EXPECT_EQ(SQL_SUCCESS, get(C_DOUBLE, SQL_C_DOUBLE, &d, &ind));
    EXPECT_EQ(-2.5e-10, d);
    EXPECT_EQ(SQL_SUCCESS, get(C_DECIMAL, SQL_C_DOUBLE, &d, &ind));
    // The decimal is converted to the double nearest to -99999999.99, the same value the literal
    // gives.
    EXPECT_EQ(-99999999.99, d);
    EXPECT_EQ(SQL_SUCCESS, get(C_FLOAT, SQL_C_FLOAT, &f, &ind));
    EXPECT_EQ(-0.25f, f);
}

TEST_F(Fetch, DatesAndTimestamps) {
    SQLLEN ind = 0;
    row(1);
    SQL_DATE_STRUCT date;
    EXPECT_EQ(SQL_SUCCESS, get(C_DATE, SQL_C_TYPE_DATE, &date, &ind));
    EXPECT_EQ(2024, date.year);
    EXPECT_EQ(1, date.month);
    EXPECT_EQ(15, date.day);
    // 6 is sizeof(SQL_DATE_STRUCT), three 2-byte fields.
    EXPECT_EQ(6, ind);
    // SQL_C_DATE, the older name of the date type, is served the same way.
    EXPECT_EQ(SQL_SUCCESS, get(C_DATE, SQL_C_DATE, &date, &ind));
    EXPECT_EQ(2024, date.year);

    SQL_TIMESTAMP_STRUCT ts;
    EXPECT_EQ(SQL_SUCCESS, get(C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, &ts, &ind));
    EXPECT_EQ(2024, ts.year);
    EXPECT_EQ(1, ts.month);
    EXPECT_EQ(15, ts.day);
    EXPECT_EQ(10, ts.hour);
    EXPECT_EQ(30, ts.minute);
    EXPECT_EQ(45, ts.second);
    EXPECT_EQ(0u, ts.fraction);
    // 16 is sizeof(SQL_TIMESTAMP_STRUCT): six 2-byte fields and the 4-byte fraction.
    EXPECT_EQ(16, ind);
    EXPECT_EQ(SQL_SUCCESS, get(C_TIMESTAMP, SQL_C_TIMESTAMP, &ts, &ind));
    EXPECT_EQ(45, ts.second);

    // A DATE read as a timestamp is midnight of that day.
    EXPECT_EQ(SQL_SUCCESS, get(C_DATE, SQL_C_TYPE_TIMESTAMP, &ts, &ind));
    EXPECT_EQ(2024, ts.year);
    EXPECT_EQ(1, ts.month);
    EXPECT_EQ(15, ts.day);
    EXPECT_EQ(0, ts.hour);
    EXPECT_EQ(0, ts.minute);
    EXPECT_EQ(0, ts.second);
    EXPECT_EQ(0u, ts.fraction);

    // A TIMESTAMP read as a date: the day of its local time, its time dropped.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, get(C_TIMESTAMP, SQL_C_TYPE_DATE, &date, &ind));
    EXPECT_EQ("01S07", state());
    EXPECT_EQ(2024, date.year);
    EXPECT_EQ(1, date.month);
    EXPECT_EQ(15, date.day);
    EXPECT_EQ(6, ind);

    // Text that is no date is refused.
    EXPECT_EQ(SQL_ERROR, get(C_STRING, SQL_C_TYPE_DATE, &date, &ind));
    EXPECT_EQ("22007", state());
    EXPECT_EQ(SQL_ERROR, get(C_STRING, SQL_C_TYPE_TIMESTAMP, &ts, &ind));
    EXPECT_EQ("22007", state());

    // A buffer smaller than the structure is refused, with nothing written.
    for (SQLLEN size : {0, 4}) {
        char small[4];
        memset(small, 0x5A, sizeof small);
        ind = -99;
        EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, C_DATE, SQL_C_TYPE_DATE, small, size, &ind));
        EXPECT_EQ("HY090", state());
        EXPECT_EQ(SQL_ERROR,
                  SQLGetData(st->h, C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, small, size, &ind));
        EXPECT_EQ("HY090", state());
        // The indicator keeps its sentinel and every byte of small stays 0x5A, so a refused read
        // writes nothing.
        EXPECT_EQ(-99, ind);
        for (char c : small)
            EXPECT_EQ(0x5A, c);
    }

    // A TIMESTAMP as text into 10 bytes: the cut text, 01004, the whole length.
    SQLRETURN rc;
    // The failed reads above touched C_TIMESTAMP, so it is started over before the part read.
    other(C_TIMESTAMP);
    // 10 bytes hold 9 characters and the NUL; ind gives the whole length, 19, not what fits.
    EXPECT_EQ("2024-01-1", text(C_TIMESTAMP, 10, &ind, &rc));
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, rc);
    EXPECT_EQ("01004", state());
    EXPECT_EQ(19, ind);
    // ... and the rest comes with the next call.
    EXPECT_EQ("5 10:30:45", text(C_TIMESTAMP, 11, &ind, &rc));
    EXPECT_EQ(SQL_SUCCESS, rc);
    EXPECT_EQ(10, ind);

    row(2);
    EXPECT_EQ(SQL_SUCCESS, get(C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, &ts, &ind));
    EXPECT_EQ(1970, ts.year);
    EXPECT_EQ(1, ts.month);
    EXPECT_EQ(1, ts.day);
    EXPECT_EQ(0, ts.hour);
}

// Row 3 holds NULL in every column but ID; each C type must report SQL_NULL_DATA.
TEST_F(Fetch, NullCellsOfEveryType) {
    row(3);
    SQLLEN ind = 0;
    for (SQLUSMALLINT col : kAllCols) {
        if (col == ID) continue;
        SCOPED_TRACE("column " + std::to_string(col));
        SQLINTEGER i32 = 99;
        EXPECT_EQ(SQL_SUCCESS, get(col, SQL_C_SLONG, &i32, &ind));
        EXPECT_EQ(SQL_NULL_DATA, ind);
        // get() filled i32 with 0x5A bytes, so 0 here means the driver also wrote zero into the
        // target of a NULL.
        EXPECT_EQ(0, i32);
        SQLUINTEGER u32 = 99;
        EXPECT_EQ(SQL_SUCCESS, get(col, SQL_C_ULONG, &u32, &ind));
        EXPECT_EQ(SQL_NULL_DATA, ind);
        SQLSMALLINT i16 = 99;
        EXPECT_EQ(SQL_SUCCESS, get(col, SQL_C_SSHORT, &i16, &ind));
        EXPECT_EQ(SQL_NULL_DATA, ind);
        EXPECT_EQ(0, i16);
        SQLUSMALLINT u16 = 99;
        EXPECT_EQ(SQL_SUCCESS, get(col, SQL_C_USHORT, &u16, &ind));
        EXPECT_EQ(SQL_NULL_DATA, ind);
        SQLSCHAR i8 = 99;
        EXPECT_EQ(SQL_SUCCESS, get(col, SQL_C_STINYINT, &i8, &ind));
        EXPECT_EQ(SQL_NULL_DATA, ind);
        SQLCHAR u8 = 99;
        EXPECT_EQ(SQL_SUCCESS, get(col, SQL_C_UTINYINT, &u8, &ind));
        EXPECT_EQ(SQL_NULL_DATA, ind);
        SQLBIGINT i64 = 99;
        EXPECT_EQ(SQL_SUCCESS, get(col, SQL_C_SBIGINT, &i64, &ind));
        EXPECT_EQ(SQL_NULL_DATA, ind);
        EXPECT_EQ(0, i64);
        SQLUBIGINT u64 = 99;
        EXPECT_EQ(SQL_SUCCESS, get(col, SQL_C_UBIGINT, &u64, &ind));
        EXPECT_EQ(SQL_NULL_DATA, ind);
        SQLREAL f = 99;
        EXPECT_EQ(SQL_SUCCESS, get(col, SQL_C_FLOAT, &f, &ind));
        EXPECT_EQ(SQL_NULL_DATA, ind);
        SQLDOUBLE d = 99;
        EXPECT_EQ(SQL_SUCCESS, get(col, SQL_C_DOUBLE, &d, &ind));
        EXPECT_EQ(SQL_NULL_DATA, ind);
        EXPECT_EQ(0.0, d);
        SQL_DATE_STRUCT date;
        EXPECT_EQ(SQL_SUCCESS, get(col, SQL_C_TYPE_DATE, &date, &ind));
        EXPECT_EQ(SQL_NULL_DATA, ind);
        SQL_TIMESTAMP_STRUCT ts;
        EXPECT_EQ(SQL_SUCCESS, get(col, SQL_C_TYPE_TIMESTAMP, &ts, &ind));
        EXPECT_EQ(SQL_NULL_DATA, ind);
        SQLRETURN rc;
        // text() does not start the column over itself, so other() precedes it.
        other(col);
        text(col, 64, &ind, &rc);
        EXPECT_EQ(SQL_SUCCESS, rc);
        EXPECT_EQ(SQL_NULL_DATA, ind);
    }
    // Without an indicator a NULL cannot be reported.
    SQLINTEGER i32 = 0;
    other(C_INT);
    // A NULL cell with no indicator pointer is refused with 22002.
    EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, C_INT, SQL_C_SLONG, &i32, sizeof i32, nullptr));
    EXPECT_EQ("22002", state());
    char buf[16];
    EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, C_STRING, SQL_C_CHAR, buf, sizeof buf, nullptr));
    // A cell that is not NULL needs no indicator.
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(st->h, ID, SQL_C_SLONG, &i32, sizeof i32, nullptr));
    EXPECT_EQ(3, i32);
}

TEST_F(Fetch, CutTextReportsTheFullLength) {
    row(1);
    SQLLEN ind = 0;
    SQLRETURN rc;
    // A BIGINT as text into 6 bytes: five digits, the whole length, with info.
    EXPECT_EQ("92233", text(C_BIGINT, 6, &ind, &rc));
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, rc);
    EXPECT_EQ(19, ind);
    // A new statement selects only row 2's two columns, leaving the fixture's cursor where it is.
    Statement fresh(*conn);
    ASSERT_EQ(SQL_SUCCESS, fresh.exec("select c_string, c_timestamp from all_types where id = 2"));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(fresh.h));
    char buf[16];
    memset(buf, 0x5A, sizeof buf);
    // "Müller" is seven bytes in UTF-8.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetData(fresh.h, 1, SQL_C_CHAR, buf, 3, &ind));
    EXPECT_STREQ("M\xC3", buf);
    EXPECT_EQ(7, ind);
    // The byte after the NUL stays 0x5A: nothing is written past BufferLength.
    EXPECT_EQ(0x5A, buf[3]);
    // Exactly the text and its NUL fits.
    Statement again(*conn);
    ASSERT_EQ(SQL_SUCCESS, again.exec("select c_char from all_types where id = 1"));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(again.h));
    memset(buf, 0x5A, sizeof buf);
    // 4 bytes are exactly "abc" and its NUL, so the call returns SQL_SUCCESS with no 01004.
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(again.h, 1, SQL_C_CHAR, buf, 4, &ind));
    EXPECT_STREQ("abc", buf);
    EXPECT_EQ(3, ind);
}

// BufferLength 0 asks how long a text is: nothing is written, the whole
// length comes back with 01004 (a NULL: SQL_NULL_DATA), and the next call
// with a buffer still gets the value from its start.
TEST_F(Fetch, EmptyTextBufferAsksForTheLength) {
    const struct {
        int row;
        SQLUSMALLINT col;
        const char* value; // nullptr: NULL
    } rows[] = {
        {1, C_STRING, "hello"},
        {1, C_TIMESTAMP, "2024-01-15 10:30:45"},
        {1, C_BIGINT, "9223372036854775807"},
        {2, C_VARCHAR, "\xE6\x9D\xB1\xE4\xBA\xAC"},
        {3, C_STRING, nullptr},
    };
    // Rows are listed in ascending row order, since row() only moves forward.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.col);
        row(r.row);
        other(r.col);
        SQLLEN ind = -99;
        SQLRETURN rc;
        // Asked twice: the question moves nothing.
        for (int ask = 0; ask < (r.value != nullptr ? 2 : 1); ++ask) {
            // With bufLen 0, text() hands a buffer of 8 guard bytes and strnlen over 0 bytes gives
            // "", whatever is in it.
            EXPECT_EQ("", text(r.col, 0, &ind, &rc));
            if (r.value == nullptr) {
                EXPECT_EQ(SQL_SUCCESS, rc);
                EXPECT_EQ(SQL_NULL_DATA, ind);
            } else {
                EXPECT_EQ(SQL_SUCCESS_WITH_INFO, rc);
                EXPECT_EQ("01004", state());
                EXPECT_EQ(static_cast<SQLLEN>(strlen(r.value)), ind);
            }
        }
        if (r.value != nullptr) {
            EXPECT_EQ(r.value, text(r.col));
        }
        char buf[64];
        // After the whole value the column is used up.
        EXPECT_EQ(SQL_NO_DATA, SQLGetData(st->h, r.col, SQL_C_CHAR, buf, sizeof buf, &ind));
    }

    // Between parts it gives what is left.
    Statement parts(*conn);
    ASSERT_EQ(SQL_SUCCESS, parts.exec("select c_string from all_types where id = 1"));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(parts.h));
    char buf[8];
    SQLLEN ind = 0;
    // 3 bytes take "he" and the NUL from "hello".
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetData(parts.h, 1, SQL_C_CHAR, buf, 3, &ind));
    EXPECT_STREQ("he", buf);
    // Asked with length 0 between parts, the indicator is what is left: 5 - 2 = 3.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetData(parts.h, 1, SQL_C_CHAR, buf, 0, &ind));
    EXPECT_EQ(3, ind);
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(parts.h, 1, SQL_C_CHAR, buf, sizeof buf, &ind));
    // The part read resumes after "he", so the length question used up nothing.
    EXPECT_STREQ("llo", buf);

    // A bound column of length 0 gets its length only.
    Statement bound(*conn);
    ASSERT_EQ(SQL_SUCCESS,
              bound.exec("select c_string, c_char from all_types where id <= 3 order by id"));
    char none[4];
    memset(none, 0x5A, sizeof none);
    SQLLEN lens[2] = {0, 0};
    // Two bindings of length 0 into neighbouring bytes of none: neither may write a byte, not even
    // a NUL.
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(bound.h, 1, SQL_C_CHAR, none, 0, &lens[0]));
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(bound.h, 2, SQL_C_CHAR, none + 1, 0, &lens[1]));
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetch(bound.h));
    EXPECT_EQ("01004", diag(SQL_HANDLE_STMT, bound.h).state);
    // Row 1: the lengths of "hello" and "abc", with 01004 since nothing fits.
    EXPECT_EQ(5, lens[0]);
    EXPECT_EQ(3, lens[1]);
    // Row 2 has text in at least one of the two columns too, so it also reports info.
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetch(bound.h));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(bound.h)); // NULLs: nothing to cut
    EXPECT_EQ(SQL_NULL_DATA, lens[0]);
    EXPECT_EQ(SQL_NULL_DATA, lens[1]);
    for (char c : none)
        EXPECT_EQ(0x5A, c);
}

// Four target types the driver does not serve; the diagnostic is read after the last call only.
TEST_F(Fetch, UnsupportedTargetTypesAreRefused) {
    row(1);
    char buf[64];
    SQLLEN ind = 0;
    EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, C_BOOLEAN, SQL_C_BIT, buf, sizeof buf, &ind));
    EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, C_STRING, SQL_C_BINARY, buf, sizeof buf, &ind));
    EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, C_DECIMAL, SQL_C_NUMERIC, buf, sizeof buf, &ind));
    EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, C_STRING, SQL_C_WCHAR, buf, sizeof buf, &ind));
    Diag d = diag(SQL_HANDLE_STMT, st->h);
    EXPECT_EQ("HYC00", d.state);
    // -8 is the ODBC value of SQL_C_WCHAR, the type of the last refused call.
    EXPECT_EQ("SQL_ERROR Unknown target type -8", d.text);
    // Refusals leave the row readable.
    EXPECT_EQ("true", text(C_BOOLEAN));
}

TEST_F(Fetch, ColumnNumbersOutsideTheResultAreRefused) {
    char buf[64];
    SQLLEN ind = 0;
    // Before the first fetch there is no current row.
    EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, ID, SQL_C_CHAR, buf, sizeof buf, &ind));
    // 24000: the cursor has no row before the first fetch.
    EXPECT_EQ("24000", state());
    row(1);
    // Column 0 (the bookmark column) and 15 (one past the 14 columns) are both refused; only the
    // record of the last call is checked.
    EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, 0, SQL_C_CHAR, buf, sizeof buf, &ind));
    EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, 15, SQL_C_CHAR, buf, sizeof buf, &ind));
    Diag d = diag(SQL_HANDLE_STMT, st->h);
    EXPECT_EQ("07009", d.state);
    EXPECT_EQ("Column out of bounds: 15", d.text);
    // SQLBindCol checks the column number against the result too.
    EXPECT_EQ(SQL_ERROR, SQLBindCol(st->h, 15, SQL_C_CHAR, buf, sizeof buf, &ind));
    EXPECT_EQ("07009", state());
    EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, 15, SQL_C_SLONG, buf, sizeof buf, &ind));
    EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, 200, SQL_C_DOUBLE, buf, sizeof buf, &ind));
    // A negative text buffer length is refused too.
    EXPECT_EQ(SQL_ERROR, SQLGetData(st->h, C_STRING, SQL_C_CHAR, buf, -1, &ind));
    // The check of BufferLength for text happens even for a valid column.
    EXPECT_EQ("HY090", state());
    // The refusals leave the current row readable.
    EXPECT_EQ("1", text(ID));
}

TEST_F(Fetch, BoundColumnsOfEveryType) {
    SQLINTEGER id = 0, cInt = 0;
    SQLSMALLINT cBool = 0, cSmall = 0;
    SQLSCHAR cTiny = 0;
    SQLBIGINT cBig = 0;
    SQLREAL cFloat = 0;
    SQLDOUBLE cDouble = 0, cDecimal = 0;
    char cString[32], cVarchar[32], cChar[2];
    SQL_DATE_STRUCT cDate;
    SQL_TIMESTAMP_STRUCT cTs;
    // Indexed by column number, 1 to 14; index 0 is unused.
    SQLLEN ind[15] = {0};
    struct Binding {
        SQLUSMALLINT col;
        SQLSMALLINT type;
        void* target;
        SQLLEN len;
    } bindings[] = {
        {ID, SQL_C_SLONG, &id, 0},
        {C_BOOLEAN, SQL_C_SSHORT, &cBool, 0},
        {C_TINYINT, SQL_C_STINYINT, &cTiny, 0},
        {C_SMALLINT, SQL_C_SSHORT, &cSmall, 0},
        {C_INT, SQL_C_SLONG, &cInt, 0},
        {C_BIGINT, SQL_C_SBIGINT, &cBig, 0},
        {C_FLOAT, SQL_C_FLOAT, &cFloat, 0},
        {C_DOUBLE, SQL_C_DOUBLE, &cDouble, 0},
        {C_DECIMAL, SQL_C_DOUBLE, &cDecimal, 0},
        {C_STRING, SQL_C_CHAR, cString, sizeof cString},
        {C_VARCHAR, SQL_C_CHAR, cVarchar, sizeof cVarchar},
        {C_CHAR, SQL_C_CHAR, cChar, sizeof cChar}, // cut to one character
        {C_DATE, SQL_C_TYPE_DATE, &cDate, sizeof cDate},
        {C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, &cTs, sizeof cTs},
    };
    // Each column is bound once, its indicator at ind[b.col].
    for (const Binding& b : bindings)
        ASSERT_EQ(SQL_SUCCESS, SQLBindCol(st->h, b.col, b.type, b.target, b.len, &ind[b.col]))
            << "column " << b.col;

    // Row 1: one column is cut, so the fetch reports info, and every column is filled.
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetch(st->h));
    EXPECT_EQ(1, id);
    // The boolean bound as SQL_C_SSHORT arrives as 1.
    EXPECT_EQ(1, cBool);
    EXPECT_EQ(127, cTiny);
    EXPECT_EQ(32767, cSmall);
    EXPECT_EQ(2147483647, cInt);
    EXPECT_EQ(std::numeric_limits<SQLBIGINT>::max(), cBig);
    EXPECT_EQ(1.5f, cFloat);
    EXPECT_EQ(3.141592653589793, cDouble);
    EXPECT_EQ(12.5, cDecimal);
    EXPECT_STREQ("hello", cString);
    EXPECT_EQ(5, ind[C_STRING]);
    EXPECT_STREQ("varchar text", cVarchar);
    EXPECT_STREQ("a", cChar);
    // The indicator of the cut column is the whole length, 3, not the 1 character stored.
    EXPECT_EQ(3, ind[C_CHAR]);
    EXPECT_EQ(2024, cDate.year);
    EXPECT_EQ(15, cDate.day);
    EXPECT_EQ(10, cTs.hour);
    EXPECT_EQ(16, ind[C_TIMESTAMP]);

    // Row 2 still cuts its CHAR cell into cChar, so it too returns with info.
    ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetch(st->h));
    EXPECT_EQ(2, id);
    EXPECT_EQ(0, cBool);
    EXPECT_EQ(-128, cTiny);
    EXPECT_EQ(std::numeric_limits<SQLBIGINT>::min(), cBig);
    EXPECT_STREQ("M\xC3\xBCller", cString);
    EXPECT_EQ(7, ind[C_STRING]);
    EXPECT_EQ(1970, cTs.year);

    // Row 3: every cell but the id is NULL, nothing is cut.
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(st->h));
    EXPECT_EQ(3, id);
    // 4 is sizeof(SQLINTEGER), the size of the bound ID target.
    EXPECT_EQ(4, ind[ID]);
    for (SQLUSMALLINT col : kAllCols) {
        if (col == ID) continue;
        EXPECT_EQ(SQL_NULL_DATA, ind[col]) << "column " << col;
    }

    // Past the last row SQLFetch keeps returning SQL_NO_DATA.
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(st->h));
    EXPECT_EQ(SQL_NO_DATA, SQLFetch(st->h));
}

TEST_F(Fetch, BindingsEndWithTheResult) {
    SQLINTEGER id = 0;
    SQLLEN ind = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(st->h, ID, SQL_C_SLONG, &id, 0, &ind));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(st->h));
    EXPECT_EQ(1, id);
    // A new execution drops the bindings: the variable is left alone.
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(st->h, SQL_CLOSE));
    E2E_EXEC(*st, "select id from all_types where id = 2");
    // -7 is a value no row holds, so a write through the old binding would show.
    id = -7;
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(st->h));
    EXPECT_EQ(-7, id);
    // The value is still readable with SQLGetData, only no longer delivered into id.
    EXPECT_EQ("2", getText(st->h, 1));
    // Bad bindings are refused.
    EXPECT_EQ(SQL_ERROR, SQLBindCol(st->h, 2, SQL_C_SLONG, &id, 0, &ind));
    EXPECT_EQ(SQL_ERROR, SQLBindCol(st->h, 0, SQL_C_SLONG, &id, 0, &ind));
}

// The cursor is forward-only: every direction but SQL_FETCH_NEXT is refused
// and leaves it where it was. The rows fetched reach both counters.
TEST_F(Fetch, ExtendedFetchMovesOneRowForwardOnly) {
    SQLULEN fetched = 99, count = 99;
    SQLUSMALLINT status[1] = {99};
    // The rows-fetched pointer is a statement attribute and, as the end of the test shows,
    // outlives SQL_CLOSE and re-execution.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(st->h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
    ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(st->h, SQL_FETCH_NEXT, 0, &count, status));
    EXPECT_EQ(1u, count);
    EXPECT_EQ(1u, fetched);
    EXPECT_EQ(SQL_ROW_SUCCESS, status[0]);
    EXPECT_EQ("1", text(ID));
    for (SQLUSMALLINT way : {SQL_FETCH_FIRST, SQL_FETCH_LAST, SQL_FETCH_PRIOR, SQL_FETCH_ABSOLUTE,
                             SQL_FETCH_RELATIVE, SQL_FETCH_BOOKMARK}) {
        count = fetched = 99;
        // Each direction is given an offset that would move the cursor if it were accepted: -1 for
        // SQL_FETCH_RELATIVE, 100 for the others.
        EXPECT_EQ(SQL_ERROR, SQLExtendedFetch(st->h, way, way == SQL_FETCH_RELATIVE ? -1 : 100,
                                              &count, status))
            << way;
        EXPECT_EQ("HY106", state()) << way;
        // A refused fetch writes 0 to both the count argument and the rows-fetched pointer.
        EXPECT_EQ(0u, count) << way;
        EXPECT_EQ(0u, fetched) << way;
    }
    ASSERT_EQ(SQL_SUCCESS, SQLExtendedFetch(st->h, SQL_FETCH_NEXT, 0, &count, status));
    // After the refusals the next fetch gives row 2, so none of them moved the cursor.
    EXPECT_EQ("2", text(ID));
    EXPECT_EQ(SQL_SUCCESS, SQLExtendedFetch(st->h, SQL_FETCH_NEXT, 0, &count, status));
    fetched = count = 99;
    // The third fetch of three rows gave row 3; the fourth finds none and writes 0 to both
    // counters.
    EXPECT_EQ(SQL_NO_DATA, SQLExtendedFetch(st->h, SQL_FETCH_NEXT, 0, &count, status));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, fetched);
    // SQLFetch writes it too, until a NULL pointer stops it.
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(st->h, SQL_CLOSE));
    E2E_EXEC(*st, "select id from all_types order by id");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(st->h));
    // SQLFetch writes the same rows-fetched pointer set above, 1 row per fetch.
    EXPECT_EQ(1u, fetched);
    // With a null pointer the driver writes nowhere, so fetched keeps the 1 from the first fetch
    // while the loop reads the remaining rows.
    ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(st->h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0));
    while (SQLFetch(st->h) == SQL_SUCCESS) {
    }
    EXPECT_EQ(1u, fetched);
}

// The string 'null' is a text through every C type, read or bound; only a
// real NULL is NULL.
TEST(FetchNullText, OnlyARealNullIsNull) {
    Connection conn;
    E2E_CONNECT(conn, akskConnStr(testProject()));
    const struct {
        // Column 1 is the text 'null' and column 2 a real NULL, as the select names them.
        SQLUSMALLINT col; // 1: the text 'null', 2: NULL
        SQLSMALLINT cType;
        SQLRETURN rc;
        const char* state; // for SQL_ERROR
        SQLLEN ind;        // otherwise
        const char* text;  // SQL_C_CHAR only
    } cases[] = {
        {1, SQL_C_CHAR, SQL_SUCCESS, "", 4, "null"},
        {2, SQL_C_CHAR, SQL_SUCCESS, "", SQL_NULL_DATA, "null"},
        {1, SQL_C_SLONG, SQL_ERROR, "22018", 0, ""},
        {1, SQL_C_SBIGINT, SQL_ERROR, "22018", 0, ""},
        {1, SQL_C_DOUBLE, SQL_ERROR, "22018", 0, ""},
        {1, SQL_C_TYPE_DATE, SQL_ERROR, "22007", 0, ""},
        {1, SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22007", 0, ""},
        {2, SQL_C_SLONG, SQL_SUCCESS, "", SQL_NULL_DATA, ""},
        {2, SQL_C_DOUBLE, SQL_SUCCESS, "", SQL_NULL_DATA, ""},
        {2, SQL_C_TYPE_DATE, SQL_SUCCESS, "", SQL_NULL_DATA, ""},
    };
    // Each case runs once with SQLGetData after a fetch and once with a bound column filled by
    // SQLFetch; both paths must agree.
    for (bool bound : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(bound ? "bound" : "read") + ", column " +
                         std::to_string(c.col) + ", C type " + std::to_string(c.cType));
            // A new statement per case, since each case uses up its one-row result.
            Statement st(conn);
            E2E_EXEC(st, "select 'null' as s, null as n");
            char buf[64];
            memset(buf, 0x5A, sizeof buf);
            // -12345 is an indicator value no read produces, so an untouched indicator would show.
            SQLLEN ind = -12345;
            SQLRETURN rc;
            if (bound) {
                ASSERT_EQ(SQL_SUCCESS, SQLBindCol(st.h, c.col, c.cType, buf, sizeof buf, &ind));
                rc = SQLFetch(st.h);
            } else {
                ASSERT_EQ(SQL_SUCCESS, SQLFetch(st.h));
                rc = SQLGetData(st.h, c.col, c.cType, buf, sizeof buf, &ind);
            }
            EXPECT_EQ(c.rc, rc);
            if (c.rc == SQL_ERROR) {
                EXPECT_EQ(c.state, diag(SQL_HANDLE_STMT, st.h).state);
                // On SQL_ERROR only the SQLSTATE is checked.
                continue;
            }
            EXPECT_EQ(c.ind, ind);
            if (c.cType == SQL_C_CHAR) {
                EXPECT_STREQ(c.text, buf);
            }
        }
    }
}

// With a data source in the ANSI code page, text cells reach the
// application in the code page that the locale names.
TEST(FetchCharset, TextInTheLocalesCodePage) {
    // Set before the connection is made, so the driver sees the Latin-1 locale when it connects.
    setenv("LC_ALL", "de_DE.ISO-8859-1", 1);
    Connection conn;
    std::string cs = akskConnStr(testProject());
    // The 13 characters of "CHARSET=UTF-8" are replaced, so the data source uses the ANSI code
    // page instead.
    cs.replace(cs.find("CHARSET=UTF-8"), 13, "CHARSET=ANSI");
    E2E_CONNECT(conn, cs);
    Statement st(conn);
    E2E_EXEC(st, "select c_string, c_varchar, id from all_types where id = 2");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(st.h));
    // The two UTF-8 bytes of u with umlaut become the single Latin-1 byte \xFC, so 7 bytes become
    // 6.
    EXPECT_EQ("M\xFCller", getText(st.h, 1));
    // Characters the code page lacks become its default character.
    EXPECT_EQ("??", getText(st.h, 2));
    // Numbers are not text: they are not converted.
    EXPECT_EQ("2", getText(st.h, 3));

    // Statement text goes the other way: Latin-1 in, UTF-8 to the service.
    Statement latin(conn);
    // The literal is Latin-1 and matches the service's UTF-8 city only after conversion.
    E2E_EXEC(latin, "select name from customers where city = 'M\xFCnchen'");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(latin.h));
    EXPECT_EQ("Anna M\xFCller", getText(latin.h, 1));

    // A NUL inside a text is converted with the rest, never the end of it.
    Statement nul(conn);
    E2E_EXEC(nul, "select 'a' || char(0) || 'bcd\xE9' as v");
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(nul.h));
    // Built with an explicit length of 6, so the embedded NUL and \xE9 after it are part of the
    // expected string.
    EXPECT_EQ(std::string("a\0bcd\xE9", 6), getText(nul.h, 1));

    // So is a table name of SQLColumns: described in UTF-8, shown in Latin-1.
    Statement names(conn);
    // The table name carries a Latin-1 byte and must reach the service converted to UTF-8.
    E2E_EXEC(names, "create table caf\xE9 (v STRING)");
    SQLColumns(names.h, nullptr, 0, nullptr, 0, (SQLCHAR*)"caf\xE9", SQL_NTS, nullptr, 0);
    const auto columns = names.fetchAllText();
    ASSERT_EQ(1u, columns.size()) << names.diagText();
    // In the SQLColumns result TABLE_NAME is the third column and COLUMN_NAME the fourth, indices
    // 2 and 3 here.
    EXPECT_EQ("caf\xE9|v", columns[0].at(2) + "|" + columns[0].at(3));
    // LC_ALL is removed so later tests in the process see no Latin-1 locale.
    unsetenv("LC_ALL");
}
