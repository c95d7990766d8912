// The query client against the VKL emulator, in both authorisation modes:
// statement preparation, SET/USE, the job flow, paging, getters, catalog sets
// and the diagnostics that the service can provoke.
#include <string.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "EmuClient.h"
#include "NavixConnection.h"
#include "NavixResultSet.h"
#include "RestApiProxy.h"
#include "navixclient.h"

using clienttest::EnvGuard;
using clienttest::LogSpy;
using clienttest::setText;

namespace {

// Fields of the JSON body the emulator recorded for one submit-job request. `hasConf` tells an
// absent "conf" from an empty one.
struct SubmitBody {
    std::string currentdb, sql, queue;
    std::vector<std::string> conf;
    bool hasConf = false;
};

// `read_json` throws on malformed text, and `get<>` throws when a key is missing, so a body
// without currentdb, sql or queue_name fails the test with an exception. The "conf" array's
// elements are children with empty keys, and `data()` gives each element's text.
SubmitBody parseSubmit(const std::string& body) {
    boost::property_tree::ptree tree;
    std::istringstream in(body);
    boost::property_tree::read_json(in, tree);
    SubmitBody b;
    b.currentdb = tree.get<std::string>("currentdb");
    b.sql = tree.get<std::string>("sql");
    b.queue = tree.get<std::string>("queue_name");
    if (auto conf = tree.get_child_optional("conf")) {
        b.hasConf = true;
        for (const auto& e : *conf) {
            b.conf.push_back(e.second.data());
        }
    }
    return b;
}

// The parameter selects the mode: 1 signs with AK/SK, 2 logs in with account, user and password.
// The `identity` guard points VORN_IDENTITY_HOST at the emulator, so token logins reach it.
class ClientIT : public ::testing::TestWithParam<int> {
  protected:
    EmuClient& emu = EmuClient::get();
    std::string project;
    EnvGuard identity{"VORN_IDENTITY_HOST", EmuClient::get().hostPort().c_str()};
    NavixConnection* conn = nullptr;
    NavixQueryResultSet* rs = nullptr;
    DiagRecord rec;

    void SetUp() override {
        // Cleared so that a record left by an earlier step cannot satisfy `expectDiag`.
        memset(&rec, 0, sizeof(rec));
        // A fresh project per test keeps the emulator's recorded requests apart from those of
        // other tests.
        project = emu.uniqueProject(GetParam() == 1 ? "client-aksk" : "client-token");
        polls(0);
    }
    void TearDown() override {
        delete rs;
        if (conn != nullptr) {
            NavixCloseConnection(conn);
        }
    }

    // Sets how many RUNNING answers the emulator gives before FINISHED. With 2, a job sees
    // RUNNING, RUNNING, FINISHED: three status requests.
    void polls(int n) {
        emu.config("{\"project\":" + emuJsonString(project) +
                   ",\"running_polls\":" + std::to_string(n) + "}");
    }
    void fault(const std::string& details) {
        // `details` is spliced in as further fields of the same JSON object as the project.
        emu.fault("{\"project\":" + emuJsonString(project) + "," + details + "}");
    }

    // `charset` feeds `charsetFlag`. The ANSI test passes 1, and the other tests keep 0, under
    // which statement text is taken as UTF-8.
    ConnProperty property(int jobTimeout = 300, int charset = 0) {
        ConnProperty p = clienttest::makeProperty(GetParam(), project);
        setText(p.HOST, emu.hostPort());
        setText(p.SSLCA, emu.caFile());
        setText(p.DATABASE, "db1");
        if (GetParam() == 1) {
            setText(p.AK, emu::kAk);
            setText(p.SK, emu::kSk);
        } else {
            setText(p.ACCOUNT, emu::kAccount);
            setText(p.USER, emu::kUser);
            setText(p.PASSWORD, emu::kPassword);
        }
        p.jobTimeout = jobTimeout;
        p.charsetFlag = charset;
        return p;
    }

    void open(const std::string& extra = "", int jobTimeout = 300, int charset = 0) {
        ConnProperty p = property(jobTimeout, charset);
        DiagRecord openRec;
        memset(&openRec, 0, sizeof(openRec));
        // The connection string always begins "DSN=vkl;", and `extra` appends key=value pairs such
        // as vkl settings.
        conn = NavixOpenConnection(&p, ("DSN=vkl;" + extra).c_str(), &openRec);
        ASSERT_NE(nullptr, conn) << openRec.message;
    }

    // The caller owns the result set: release it before the next one arrives.
    void drop() {
        delete rs;
        rs = nullptr;
    }

    // Releases the previous result and clears `rec` first. The return is NavixExecute's code,
    // which the tests treat as 0 for success and 1 for failure.
    int exec(const std::string& sql) {
        drop();
        memset(&rec, 0, sizeof(rec));
        return NavixExecute(conn, sql.c_str(), &rs, &rec);
    }

    std::vector<EmuRequest> calls(const std::string& suffix) {
        // Recorded requests of this project whose path ends with `suffix`.
        return emu.requests(project, suffix);
    }
    std::vector<SubmitBody> submits() {
        std::vector<SubmitBody> out;
        for (const EmuRequest& r : calls("/jobs/submit-job")) {
            out.push_back(parseSubmit(r.body));
        }
        return out;
    }
    // Result-page requests (GET /jobs/<id>?current-page=..).
    std::vector<std::string> pageQueries() {
        std::vector<std::string> out;
        for (const EmuRequest& r : emu.requests(project)) {
            if (r.method == "GET" && r.query.find("current-page=") != std::string::npos) {
                out.push_back(r.query);
            }
        }
        return out;
    }

    // Reads a column as text into a buffer of `size` bytes. The reported length must equal the
    // length of what actually landed in the buffer, including after cutting: `cell(9, 4)` expects
    // "hel" with length 3.
    std::string cell(uint32_t col, uint32_t size = 256) {
        std::vector<char> buf(size);
        int32_t len = -1, isNull = -1;
        if (DBGetFieldAsCString(rs, col, buf.data(), size, &len, &isNull) != 0) {
            return "<fail>";
        }
        EXPECT_EQ((int32_t)strlen(buf.data()), len);
        return isNull ? std::string("<null>") : std::string(buf.data());
    }

    // Compares the whole message, not a prefix.
    void expectDiag(int code, const char* state, const std::string& message) {
        EXPECT_EQ(code, rec.nativeCode);
        EXPECT_STREQ(state, rec.sqlState);
        EXPECT_EQ(message, rec.message);
    }
};

INSTANTIATE_TEST_SUITE_P(AuthModes, ClientIT, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                             // Names the two instantiations, so each test appears once as Signing
                             // and once as Token.
                             return i.param == 1 ? "Signing" : "Token";
                         });

} // namespace

TEST_P(ClientIT, StatementTextIsPreparedBeforeSubmission) {
    open();
    // Leading whitespace and one trailing ";" with the whitespace around it are removed. The space
    // before the ";" stays, as `s[0]` shows.
    ASSERT_EQ(0, exec("  \n select 1 ;  \t"));
    ASSERT_EQ(0, exec("select \"id\" from all_types where id = 1;;"));
    // Double quotes inside text literals are data and stay; outside they
    // quote identifiers, also after an escaped quote or a doubled ''.
    // (The emulator's engine reads no backslash escapes, so it refuses the
    // third statement; what matters is the text the service received.)
    exec("select 'it''s \"x\"', \"id\", 'a\\'\"b', \"name\" from all_types where id = 1");
    ASSERT_EQ(0, exec("select 'say \"hi\"' "));
    std::vector<SubmitBody> s = submits();
    ASSERT_EQ(4u, s.size());
    EXPECT_EQ("select 1 ", s[0].sql);
    // Of ";;", only one semicolon is removed. The double-quoted identifier is sent in backticks.
    EXPECT_EQ("select `id` from all_types where id = 1;", s[1].sql);
    EXPECT_EQ("select 'it''s \"x\"', `id`, 'a\\'\"b', `name` from all_types where id = 1",
              s[2].sql);
    // A trailing blank after a literal is trimmed, and the quotes inside the literal stay.
    EXPECT_EQ("select 'say \"hi\"'", s[3].sql);
    EXPECT_EQ("db1", s[0].currentdb);
    EXPECT_EQ("default", s[0].queue);
    // With no SET, the body carries no "conf" at all.
    EXPECT_FALSE(s[0].hasConf);
    // Every request carries the authorisation of its mode.
    for (const EmuRequest& r : calls("/jobs/submit-job")) {
        EXPECT_TRUE(r.hasHeader(GetParam() == 1 ? "Authorization" : "X-Auth-Token"));
    }
    // `rec` holds the record of the last execution only.
    expectDiag(0, "00000", "VKL ODBC Success.");
}

TEST_P(ClientIT, SetAndUseChangeLaterSubmissions) {
    // The connection string provides vkl.b=2 and vkl.a=0. The later SET of vkl.a replaces 0 with
    // 1.
    open("vkl.b=2;vkl.a=0");
    ASSERT_EQ(0, exec("set vkl.a=1"));
    ASSERT_EQ(0, exec("SET spark.shuffle = 4"));
    ASSERT_EQ(0, exec("set vkl.e=\"q\"")); // kept as written
    ASSERT_EQ(0, exec("use db2"));
    EXPECT_TRUE(calls("/jobs/submit-job").empty()); // handled inside the client
    ASSERT_EQ(0, exec("select count(*) from orders"));
    ASSERT_EQ(0, DBFetch(rs));
    EXPECT_EQ("3", cell(0));
    std::vector<SubmitBody> s = submits();
    ASSERT_EQ(1u, s.size());
    EXPECT_EQ("db2", s[0].currentdb);
    ASSERT_TRUE(s[0].hasConf);
    // Settings appear in key order. "spark.shuffle = 4" is sent without the blanks around "=", and
    // a quoted value keeps its quotes.
    EXPECT_EQ((std::vector<std::string>{"spark.shuffle=4", "vkl.a=1", "vkl.b=2", "vkl.e=\"q\""}),
              s[0].conf);
}

TEST_P(ClientIT, SetWithoutSpaceGoesToTheService) {
    open();
    // A tab after SET does not mark a local SET: the text goes to the service unchanged, the
    // service refuses it with native code 4, and no setting is kept.
    EXPECT_EQ(1, exec("SET\tvkl.a=1"));
    std::vector<SubmitBody> s = submits();
    ASSERT_EQ(1u, s.size());
    EXPECT_EQ("SET\tvkl.a=1", s[0].sql);
    EXPECT_EQ(4, rec.nativeCode);
    EXPECT_TRUE(conn->serverConfList.empty());
}

TEST_P(ClientIT, SynchronousQueryNeedsNoStatusOrPageRequest) {
    // In synchronous mode the rows come back with the submission, so neither status nor page
    // requests follow.
    open("vkl.sql.syncMode.enabled=true");
    ASSERT_EQ(0, exec("select id, name from customers order by id"));
    EXPECT_TRUE(calls("/status").empty());
    EXPECT_TRUE(pageQueries().empty());
    int32_t count = 0;
    ASSERT_EQ(0, DBGetColumnCount(rs, &count));
    EXPECT_EQ(2, count);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(0, DBFetch(rs));
        EXPECT_EQ(std::to_string(i), cell(0));
    }
    // A return of 2 marks that no more rows are left.
    EXPECT_EQ(2, DBFetch(rs));
    EXPECT_EQ(1u, emu.requests(project, "/jobs/submit-job").size());
    EXPECT_TRUE(pageQueries().empty());
}

TEST_P(ClientIT, SyncModeSwitchedOnBySet) {
    open();
    // The value "TRUE" in capitals also switches the mode on.
    ASSERT_EQ(0, exec("set vkl.sql.syncMode.enabled=TRUE"));
    ASSERT_EQ(0, exec("select 7"));
    EXPECT_TRUE(calls("/status").empty());
    ASSERT_EQ(0, DBFetch(rs));
    EXPECT_EQ("7", cell(0));
    // An empty synchronous answer still describes its columns.
    ASSERT_EQ(0, exec("select * from empty_table"));
    int32_t count = -1;
    ASSERT_EQ(0, DBGetColumnCount(rs, &count));
    EXPECT_EQ(2, count);
    EXPECT_EQ(2, DBFetch(rs));
}

TEST_P(ClientIT, JobIsPolledUntilFinished) {
    polls(2);
    open();
    ASSERT_EQ(0, exec("select name from customers where id = 2"));
    // polls(2) yields three status answers, then a single request for page 1 of 100 rows.
    EXPECT_EQ(3u, calls("/status").size()); // RUNNING, RUNNING, FINISHED
    EXPECT_EQ((std::vector<std::string>{"current-page=1&page-size=100"}), pageQueries());
    ASSERT_EQ(0, DBFetch(rs));
    EXPECT_EQ("\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E", cell(0));
}

TEST_P(ClientIT, OtherJobsArePolledButNotPaged) {
    open();
    // A non-query job is still polled once, but no page is requested, and its result has no
    // columns and no rows.
    ASSERT_EQ(0, exec("insert into numbers values (999, 'x', 1)"));
    EXPECT_EQ(1u, calls("/status").size());
    EXPECT_TRUE(pageQueries().empty());
    int32_t count = -1;
    ASSERT_EQ(0, DBGetColumnCount(rs, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(2, DBFetch(rs));
    // A DDL job is answered at once: no status request either.
    ASSERT_EQ(0, exec("create table t_new (id INT)"));
    // The count is still 1 from the insert, so the DDL added no status request.
    EXPECT_EQ(1u, calls("/status").size());
    EXPECT_TRUE(pageQueries().empty());
}

TEST_P(ClientIT, FailedAndCancelledJobs) {
    open();
    fault("\"match\":\"status\",\"kind\":\"job_failed\",\"message\":\"out of memory\"");
    EXPECT_EQ(1, exec("select 1"));
    // A failed or cancelled job leaves no result set. The service's text follows the "VKL Service
    // response: " prefix under native code 4 and state 01000.
    EXPECT_EQ(nullptr, rs);
    expectDiag(4, "01000", "VKL Service response: out of memory");
    EXPECT_TRUE(pageQueries().empty());

    fault("\"match\":\"status\",\"kind\":\"job_cancelled\",\"message\":\"stopped by admin\"");
    EXPECT_EQ(1, exec("select 1"));
    expectDiag(4, "01000", "VKL Service response: stopped by admin");
}

TEST_P(ClientIT, JobThatNeverFinishesTimesOut) {
    // A job time-out of 0 seconds, against a job the emulator keeps RUNNING.
    open("", 0);
    fault("\"match\":\"submit\",\"kind\":\"never_finish\"");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, exec("select 1"));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The time-out is reported as native code 3 with state HY000.
    expectDiag(3, "HY000", "VKL Service Response Time Out.");
    // The clock counts whole seconds: the first status answer may already be
    // one second after the submission.
    EXPECT_GE(calls("/status").size(), 1u);
    EXPECT_GE(took, 0.5);
    EXPECT_TRUE(pageQueries().empty());
}

TEST_P(ClientIT, FinishedStatusWinsOverAZeroTimeOut) {
    // The first status answer is FINISHED; a time-out of 0 must not be
    // tested before the status is looked at.
    open("", 0);
    ASSERT_EQ(0, exec("select 5"));
    expectDiag(0, "00000", "VKL ODBC Success.");
    EXPECT_EQ(1u, calls("/status").size());
    ASSERT_EQ(0, DBFetch(rs));
    EXPECT_EQ("5", cell(0));
}

TEST_P(ClientIT, TwoHundredFiftyRowsInPagesOfOneHundred) {
    open();
    ASSERT_EQ(0, exec("select id, label, squared from numbers order by id"));
    EXPECT_EQ(1u, pageQueries().size());
    // Each page replaces the previous one, so at most 100 rows are held at a time.
    EXPECT_EQ(100u, rs->m_ResultRows.size()); // only the current page is held
    for (int i = 1; i <= 250; ++i) {
        ASSERT_EQ(0, DBFetch(rs)) << i;
        int64_t id = 0;
        int32_t isNull = 1;
        ASSERT_EQ(0, DBGetFieldAsI64(rs, 0, &id, &isNull));
        ASSERT_EQ(i, id);
        if (i == 101) {
            // Page 2 is requested only when row 101 is fetched, not ahead of time.
            EXPECT_EQ(2u, pageQueries().size());
        }
        ASSERT_LE(rs->m_ResultRows.size(), 100u);
    }
    EXPECT_EQ("row 250", cell(1));
    EXPECT_EQ(2, DBFetch(rs));
    EXPECT_EQ(2, DBFetch(rs));
    // Pages 1 to 3 hold rows 1–100, 101–200 and 201–250. Each of the two fetches past the end asks
    // for page 4 again, so the end is not remembered between fetches.
    EXPECT_EQ(
        (std::vector<std::string>{"current-page=1&page-size=100", "current-page=2&page-size=100",
                                  "current-page=3&page-size=100", "current-page=4&page-size=100",
                                  "current-page=4&page-size=100"}),
        pageQueries());
}

TEST_P(ClientIT, EmptyQueryResultKeepsItsColumns) {
    open();
    ASSERT_EQ(0, exec("select id, name from empty_table"));
    ASSERT_NE(nullptr, rs);
    int32_t count = 0, has = -1;
    ASSERT_EQ(0, DBGetColumnCount(rs, &count));
    EXPECT_EQ(2, count);
    EXPECT_EQ("id", rs->getColumnName(0));
    EXPECT_EQ("STRING", rs->getColumnTypeName(1));
    EXPECT_EQ(CLIENT_TYPE_STRING, rs->getColumnType(1));
    // For an empty result the call returns 1 and sets `has` to 0, while the column description is
    // kept.
    EXPECT_EQ(1, DBHasResults(rs, &has));
    EXPECT_EQ(0, has);
    EXPECT_EQ(2, DBFetch(rs));
}

TEST_P(ClientIT, EveryGetterOnEveryType) {
    // TZ is fixed to UTC so date and timestamp text does not depend on the machine's zone; row 2
    // shows the epoch as "1970-01-01 00:00:00".
    EnvGuard tz("TZ", "UTC");
    open();
    ASSERT_EQ(0, exec("select * from all_types order by id"));
    // Expected client type codes of the 14 columns of all_types, in column order.
    const int types[] = {4, 1, 2, 3, 4, 5, 6, 7, 17, 8, 15, 16, 9, 11};
    for (uint32_t c = 0; c < 14; ++c) {
        EXPECT_EQ(types[c], rs->getColumnType(c)) << c;
    }
    EXPECT_EQ("DECIMAL(10,2)", rs->getColumnTypeName(8));

    int32_t n = -1, i32 = 0;
    int8_t i8 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    double d = 0;

    // Row 1 holds the largest values and BOOLEAN true, row 2 the smallest values and false, and
    // row 3 NULL in every column except id.
    ASSERT_EQ(0, DBFetch(rs));
    // BOOLEAN true through each numeric getter.
    EXPECT_EQ(0, DBGetFieldAsInt(rs, 1, &i32, &n));
    EXPECT_EQ(1, i32);
    EXPECT_EQ(0, n);
    EXPECT_EQ(0, DBGetFieldAsI8(rs, 1, &i8, &n));
    EXPECT_EQ(1, i8);
    EXPECT_EQ(0, DBGetFieldAsLong(rs, 1, &i32, &n));
    EXPECT_EQ(1, i32);
    EXPECT_EQ(0, DBGetFieldAsULong(rs, 1, &u32, &n));
    EXPECT_EQ(1u, u32);
    EXPECT_EQ(0, DBGetFieldAsI64(rs, 1, &i64, &n));
    EXPECT_EQ(1, i64);
    EXPECT_EQ(0, DBGetFieldAsI64U(rs, 1, &u64, &n));
    EXPECT_EQ(1u, u64);
    EXPECT_EQ(0, DBGetFieldAsDouble(rs, 1, &d, &n));
    EXPECT_EQ(1.0, d);
    EXPECT_EQ("true", cell(1));
    EXPECT_EQ(0, DBGetFieldAsI8(rs, 2, &i8, &n));
    EXPECT_EQ(127, i8);
    EXPECT_EQ(0, DBGetFieldAsInt(rs, 3, &i32, &n));
    EXPECT_EQ(32767, i32);
    EXPECT_EQ(0, DBGetFieldAsLong(rs, 4, &i32, &n));
    EXPECT_EQ(2147483647, i32);
    EXPECT_EQ(0, DBGetFieldAsULong(rs, 4, &u32, &n));
    EXPECT_EQ(2147483647u, u32);
    EXPECT_EQ(0, DBGetFieldAsI64(rs, 5, &i64, &n));
    EXPECT_EQ(INT64_MAX, i64);
    EXPECT_EQ(0, DBGetFieldAsI64U(rs, 5, &u64, &n));
    EXPECT_EQ((uint64_t)INT64_MAX, u64);
    EXPECT_EQ(0, DBGetFieldAsDouble(rs, 6, &d, &n));
    EXPECT_DOUBLE_EQ(1.5, d);
    EXPECT_EQ(0, DBGetFieldAsDouble(rs, 7, &d, &n));
    EXPECT_DOUBLE_EQ(3.141592653589793, d);
    EXPECT_EQ("12.50", cell(8));
    EXPECT_EQ(0, DBGetFieldAsDouble(rs, 8, &d, &n));
    EXPECT_DOUBLE_EQ(12.5, d);
    EXPECT_EQ("hello", cell(9));
    // A 4-byte buffer takes 3 characters and the NUL.
    EXPECT_EQ("hel", cell(9, 4)); // cut to the buffer
    EXPECT_EQ("varchar text", cell(10));
    EXPECT_EQ("abc", cell(11));
    EXPECT_EQ("2024-01-15", cell(12));
    EXPECT_EQ("2024-01-15 10:30:45", cell(13));
    // The 19-character timestamp in a 19-byte buffer keeps 18 characters and the NUL.
    EXPECT_EQ("2024-01-15 10:30:4", cell(13, 19)); // cut like any text

    ASSERT_EQ(0, DBFetch(rs));
    // BOOLEAN false through each numeric getter.
    i32 = 9;
    EXPECT_EQ(0, DBGetFieldAsInt(rs, 1, &i32, &n));
    EXPECT_EQ(0, i32);
    i8 = 9;
    EXPECT_EQ(0, DBGetFieldAsI8(rs, 1, &i8, &n));
    EXPECT_EQ(0, i8);
    i32 = 9;
    EXPECT_EQ(0, DBGetFieldAsLong(rs, 1, &i32, &n));
    EXPECT_EQ(0, i32);
    u32 = 9;
    EXPECT_EQ(0, DBGetFieldAsULong(rs, 1, &u32, &n));
    EXPECT_EQ(0u, u32);
    i64 = 9;
    EXPECT_EQ(0, DBGetFieldAsI64(rs, 1, &i64, &n));
    EXPECT_EQ(0, i64);
    u64 = 9;
    EXPECT_EQ(0, DBGetFieldAsI64U(rs, 1, &u64, &n));
    EXPECT_EQ(0u, u64);
    d = 9;
    EXPECT_EQ(0, DBGetFieldAsDouble(rs, 1, &d, &n));
    EXPECT_EQ(0.0, d);
    EXPECT_EQ(0, DBGetFieldAsI8(rs, 2, &i8, &n));
    EXPECT_EQ(-128, i8);
    EXPECT_EQ(0, DBGetFieldAsLong(rs, 4, &i32, &n));
    EXPECT_EQ(INT32_MIN, i32);
    EXPECT_EQ(0, DBGetFieldAsI64(rs, 5, &i64, &n));
    EXPECT_EQ(INT64_MIN, i64);
    EXPECT_EQ("-99999999.99", cell(8));
    EXPECT_EQ("M\xC3\xBCller", cell(9));
    EXPECT_EQ("1970-01-01 00:00:00", cell(13));

    ASSERT_EQ(0, DBFetch(rs));
    // For NULL, the getters write 0 and set the null flag to 1, and the text getter reports NULL.
    for (uint32_t c = 1; c < 14; ++c) {
        EXPECT_EQ("<null>", cell(c)) << c;
        n = 0;
        i64 = 5;
        EXPECT_EQ(0, DBGetFieldAsI64(rs, c, &i64, &n));
        EXPECT_EQ(0, i64);
        EXPECT_EQ(1, n);
        n = 0;
        d = 5;
        EXPECT_EQ(0, DBGetFieldAsDouble(rs, c, &d, &n));
        EXPECT_EQ(0.0, d);
        EXPECT_EQ(1, n);
    }
    // Outside the columns: refused, nothing written.
    i32 = 77;
    // Columns run 0–13, so 14 is one past the last one: the getter returns 1 and writes nothing.
    EXPECT_EQ(1, DBGetFieldAsInt(rs, 14, &i32, &n));
    EXPECT_EQ(77, i32);
    EXPECT_EQ("<fail>", cell(14));
    EXPECT_EQ(2, DBFetch(rs));
}

// Converted before anything reads it: in a double-byte code page the second
// byte of a character may be a backslash (GBK 0x815C) or a backtick (Big5
// 0xAA60).
TEST_P(ClientIT, AnsiApplicationTextIsConverted) {
    // Charset flag 1: the application's text is in the code page that LC_ALL selects. It is
    // converted to UTF-8 before quotes are rewritten, and result text is converted back.
    open("", 300, 1);
    const struct {
        const char *locale, *text, *sent, *cell; // a pattern of SQLTables when cell is null
    } rows[] = {
        {"en_US.CP1252", "select name from customers where city = 'M\xFCnchen'",
         "select name from customers where city = 'M\xC3\xBCnchen'", "Anna M\xFCller"},
        {"zh_CN.GBK", "select '\x81\x5C' as a, 'say \"hi\"' as b",
         "select '\xE4\xB9\x97' as a, 'say \"hi\"' as b", "\x81\x5C"},
        {"zh_TW.BIG5", "select 1 as \"\xAA\x60\"", "select 1 as `\xE6\xB3\xA8`", "1"},
        {"ja_JP.SJIS", "\x95\x5C*", "show tables like '\xE8\xA1\xA8*'", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.locale);
        EnvGuard lc("LC_ALL", r.locale);
        drop();
        // A null `cell` means the row tests DBTables with `text` as the pattern instead of
        // executing it.
        ASSERT_EQ(0, r.cell ? exec(r.text) : DBTables(conn, r.text, &rs, &rec)) << rec.message;
        // The last submission must carry the converted text. In the GBK row, the cell also comes
        // back as the original bytes.
        EXPECT_EQ(r.sent, submits().back().sql);
        if (r.cell != nullptr) {
            ASSERT_EQ(0, DBFetch(rs));
            EXPECT_EQ(r.cell, cell(0));
        }
    }
}

// ---------------------------------------------------------------------------
// Catalog sets

TEST_P(ClientIT, TableListCellByCell) {
    open();
    ASSERT_EQ(0, exec("use db2"));
    drop();
    // After "use db2" the catalog columns name db2. The "%" of the pattern is sent as "*" inside a
    // LIKE clause.
    ASSERT_EQ(0, DBTables(conn, "sales%", &rs, &rec));
    expectDiag(0, "00000", "VKL ODBC Success.");
    std::vector<SubmitBody> s = submits();
    ASSERT_EQ(1u, s.size());
    EXPECT_EQ("show tables like 'sales*'", s[0].sql);
    int32_t count = 0;
    ASSERT_EQ(0, DBGetColumnCount(rs, &count));
    ASSERT_EQ(5, count);
    const char* names[] = {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"};
    for (uint32_t c = 0; c < 5; ++c) {
        EXPECT_EQ(names[c], rs->getColumnName(c));
        EXPECT_EQ("STRING", rs->getColumnTypeName(c));
        EXPECT_EQ(CLIENT_TYPE_STRING, rs->getColumnType(c));
    }
    for (const char* table : {"sales_2023", "sales_2024", "salesx"}) {
        ASSERT_EQ(0, DBFetch(rs)) << table;
        EXPECT_EQ("db2", cell(0));
        EXPECT_EQ("db2", cell(1));
        EXPECT_EQ(table, cell(2));
        EXPECT_EQ("TABLE", cell(3));
        // REMARKS reads as an empty string, not NULL, in each row.
        EXPECT_EQ("", cell(4)); // empty, not NULL
    }
    EXPECT_EQ(2, DBFetch(rs));
}

TEST_P(ClientIT, TableListWithoutPatternAndWithoutMatch) {
    open();
    // An empty pattern sends "show tables" with no LIKE clause.
    ASSERT_EQ(0, DBTables(conn, "", &rs, &rec));
    std::vector<std::string> tables;
    while (DBFetch(rs) == 0) {
        tables.push_back(cell(2));
    }
    EXPECT_EQ((std::vector<std::string>{"all_types", "customers", "empty_table", "numbers"}),
              tables);
    drop();
    ASSERT_EQ(0, DBTables(conn, "nothing_like_this", &rs, &rec));
    // No match still yields a result set, just with no rows.
    ASSERT_NE(nullptr, rs);
    EXPECT_EQ(2, DBFetch(rs));
    std::vector<SubmitBody> s = submits();
    ASSERT_EQ(2u, s.size());
    EXPECT_EQ("show tables", s[0].sql);
    EXPECT_EQ("show tables like 'nothing_like_this'", s[1].sql);
}

TEST_P(ClientIT, TableListRefusalSendsNothing) {
    open();
    // A pattern containing a quote is refused before any request is made: native 1, state 01000,
    // no result set.
    EXPECT_EQ(1, DBTables(conn, "x' or '1'='1", &rs, &rec));
    EXPECT_EQ(nullptr, rs);
    expectDiag(1, "01000", "VKL ODBC Invalid SQL syntax.");
    EXPECT_TRUE(calls("/jobs/submit-job").empty());
}

TEST_P(ClientIT, ColumnsOfATableCellByCell) {
    open();
    // Columns come from the table-description request, one path per table under the current
    // database, not from a job.
    ASSERT_EQ(0, DBColumns(conn, "customers", &rs, &rec));
    expectDiag(0, "00000", "VKL ODBC Success.");
    std::vector<EmuRequest> d = calls("/tables/customers");
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ("/v1.0/" + project + "/databases/db1/tables/customers", d[0].path);
    int32_t count = 0;
    ASSERT_EQ(0, DBGetColumnCount(rs, &count));
    EXPECT_EQ(18, count);
    // One expected row per column of customers, giving the text of each of the 18 catalog columns.
    // "<null>" marks NULL, and "" marks empty text.
    const std::vector<std::vector<std::string>> expected = {
        {"", "", "customers", "id", "4", "int", "11", "4", "<null>", "10", "1", "", "", "4",
         "<null>", "334", "1", "YES"},
        {"", "", "customers", "name", "12", "string", "334", "334", "<null>", "10", "1",
         "customer name", "", "12", "<null>", "334", "2", "YES"},
        {"", "", "customers", "city", "0", "varchar(30)", "334", "334", "<null>", "10", "1",
         "Wohnort (Stadt)", "", "0", "<null>", "334", "3", "YES"},
        {"", "", "customers", "balance", "3", "decimal(12,2)", "11", "8", "<null>", "10", "1", "",
         "", "3", "<null>", "334", "4", "YES"},
        {"", "", "customers", "created", "93", "timestamp", "334", "334", "<null>", "10", "1", "",
         "", "93", "<null>", "334", "5", "YES"},
    };
    for (const auto& row : expected) {
        ASSERT_EQ(0, DBFetch(rs));
        for (uint32_t c = 0; c < 18; ++c) {
            EXPECT_EQ(row[c], cell(c)) << row[3] << " column " << c;
        }
        int32_t v = 0, n = 0;
        // Column 16 is also readable as an integer, matching its text.
        EXPECT_EQ(0, DBGetFieldAsInt(rs, 16, &v, &n));
        EXPECT_EQ(std::stoi(row[16]), v);
    }
    EXPECT_EQ(2, DBFetch(rs));
    EXPECT_TRUE(pageQueries().empty());
}

TEST_P(ClientIT, ColumnsFollowTheCurrentDatabase) {
    open();
    ASSERT_EQ(0, exec("use db2"));
    drop();
    ASSERT_EQ(0, DBColumns(conn, "orders", &rs, &rec));
    // After "use db2", the description path names db2 instead of the connection's db1.
    EXPECT_EQ(1u, calls("/databases/db2/tables/orders").size());
    int rows = 0;
    while (DBFetch(rs) == 0) {
        ++rows;
    }
    EXPECT_EQ(5, rows);
}

TEST_P(ClientIT, ColumnsOfAMissingTable) {
    open();
    // A non-null sentinel, so the test sees the failing call set the result to null.
    rs = reinterpret_cast<NavixQueryResultSet*>(0x1);
    EXPECT_EQ(1, DBColumns(conn, "no_such_table", &rs, &rec));
    EXPECT_EQ(nullptr, rs);
    EXPECT_EQ(4, rec.nativeCode);
    EXPECT_STREQ("01000", rec.sqlState);
    std::string msg = rec.message;
    // The service's reason follows the prefix, and the missing table is named in it.
    EXPECT_EQ(0u, msg.find("VKL Service response: "));
    EXPECT_NE(std::string::npos, msg.find("no_such_table does not exist")) << msg;
}

// A table name with reserved characters, a blank, "%" and UTF-8 letters
// reaches the service as one path segment, and in signing mode the signature
// over the encoded path is accepted; so does a project outside ASCII.
TEST_P(ClientIT, ColumnsOfATableWhoseNameNeedsEncoding) {
    const std::string name = "odd name/x?y#z%41 M\xC3\xBCller";
    project = emu.uniqueProject("pr\xC3\xA9");
    open();
    ASSERT_EQ(0, exec("create table `" + name + "` (id INT, label STRING)")) << rec.message;
    drop();
    ASSERT_EQ(0, DBColumns(conn, name.c_str(), &rs, &rec)) << rec.message;
    // Each reserved character and each UTF-8 byte is percent-encoded (blank %20, "/" %2F, "?" %3F,
    // "#" %23, "%" %25), so the name stays one segment.
    std::vector<EmuRequest> d = calls("/tables/odd%20name%2Fx%3Fy%23z%2541%20M%C3%BCller");
    ASSERT_EQ(1u, d.size());
    // The 4-byte prefix "pr" plus two UTF-8 bytes becomes the 8 characters "pr%C3%A9". The rest of
    // the project name, from byte 4, is appended unchanged.
    EXPECT_EQ("/v1.0/pr%C3%A9" + project.substr(4) +
                  "/databases/db1/tables/odd%20name%2Fx%3Fy%23z%2541%20M%C3%BCller",
              d[0].path);
    // Nothing of the name ends up in the query string.
    EXPECT_EQ("", d[0].query);
    std::vector<std::string> columns;
    while (DBFetch(rs) == 0) {
        EXPECT_EQ(name, cell(2));
        columns.push_back(cell(3));
    }
    EXPECT_EQ((std::vector<std::string>{"id", "label"}), columns);
}

// ---------------------------------------------------------------------------
// Diagnostics

TEST_P(ClientIT, SubmitErrorsCarryTheServiceMessage) {
    open();
    EXPECT_EQ(1, exec("select * from no_such_table"));
    // The refusal text of the service follows the prefix, with native 4 and state 01000.
    expectDiag(4, "01000", "VKL Service response: no such table: no_such_table");
    fault("\"match\":\"submit\",\"kind\":\"status\",\"status\":500,\"body\":\"server down\"");
    EXPECT_EQ(1, exec("select 1"));
    expectDiag(4, "01000", "VKL Service response: server down");
    // Bytes that are not UTF-8 where the data source says the text is.
    EXPECT_EQ(1, exec("select 'a\xFF\xFE"
                      "b'"));
    // Text that is not valid UTF-8 is rejected with a message carrying this code.
    EXPECT_NE(nullptr, strstr(rec.message, "VKL.0400")) << rec.message;
    EXPECT_STREQ("01000", rec.sqlState);
}

TEST_P(ClientIT, StatusAndPageErrorsCarryTheServiceMessage) {
    open();
    fault("\"match\":\"status\",\"kind\":\"not_success\",\"message\":\"status broke\"");
    EXPECT_EQ(1, exec("select 1"));
    expectDiag(4, "01000", "VKL Service response: status broke");
    fault("\"match\":\"result\",\"kind\":\"status\",\"status\":503,\"body\":\"page gone\"");
    EXPECT_EQ(1, exec("select 1"));
    expectDiag(4, "01000", "VKL Service response: page gone");
}

TEST_P(ClientIT, PageErrorWhileFetchingCanBeRetried) {
    open();
    // Page 1 is used up first, so the next fetch needs page 2, which meets the fault.
    ASSERT_EQ(0, exec("select id from numbers order by id"));
    for (int i = 1; i <= 100; ++i) {
        ASSERT_EQ(0, DBFetch(rs));
    }
    fault("\"match\":\"result\",\"kind\":\"not_success\",\"message\":\"busy\"");
    EXPECT_EQ(1, DBFetch(rs));
    DiagRecord after;
    memset(&after, 0, sizeof(after));
    rs->fillDiagRecord(&after);
    EXPECT_EQ(4, after.nativeCode);
    EXPECT_STREQ("VKL Service response: busy", after.message);
    // The failed fetch leaves the row cursor on row 100.
    EXPECT_EQ("100", cell(0)); // the current row stays
    // The fault answers a single request, so the retry receives page 2.
    ASSERT_EQ(0, DBFetch(rs)); // the same page is asked for again
    EXPECT_EQ("101", cell(0));
}

// Every way a REST call can fail leaves a record that says what happened:
// a transport failure (08S01, 08001 while connecting, with libcurl's text and
// the host), a refused login (the Part's "VKL ODBC System ERROR." and the
// identity service's reason) or an answer that cannot be read (never an
// empty success, never "no more rows").
TEST_P(ClientIT, EveryFailedCallLeavesARecordThatSaysWhy) {
    const std::string link = "VKL ODBC Communication link failure: ";
    const std::string unreadable = "VKL ODBC Unreadable service answer: ";
    const std::string system = "VKL ODBC System ERROR. Identity service answered 401: ";
    enum Action { EXECUTE, LATER_PAGE, COLUMNS, TABLES, RENEWAL, CONNECT, UNREACHABLE_HOST };
    const struct Row {
        const char* name;
        Action action;
        std::string fault; // emulator fault fields; empty for none
        int native;        // -1: a CURLcode, any positive value
        const char* state;
        std::string message; // the message starts with it
        std::string host;    // the message names this host; empty: no host
        int statusCalls;     // status requests the call made; -1: not counted
        bool tokenOnly;
    } rows[] = {
        {"submit dropped", EXECUTE, "\"match\":\"submit\",\"kind\":\"drop\"", -1, "08S01", link,
         "emu", 0, false},
        {"status dropped", EXECUTE, "\"match\":\"status\",\"kind\":\"drop\"", -1, "08S01", link,
         "emu", 1, false},
        {"first page dropped", EXECUTE, "\"match\":\"result\",\"kind\":\"drop\"", -1, "08S01", link,
         "emu", 1, false},
        {"later page dropped", LATER_PAGE, "\"match\":\"result\",\"kind\":\"drop\"", -1, "08S01",
         link, "emu", -1, false},
        {"describe dropped", COLUMNS, "\"match\":\"describe\",\"kind\":\"drop\"", -1, "08S01", link,
         "emu", -1, false},
        {"table list dropped", TABLES, "\"match\":\"submit\",\"kind\":\"drop\"", -1, "08S01", link,
         "emu", -1, false},
        {"host refuses connections", UNREACHABLE_HOST, "", 7, "08S01", link, "127.0.0.1:1", -1,
         false},
        {"submit html", EXECUTE, "\"match\":\"submit\",\"kind\":\"unreadable\"", 5, "HY000",
         unreadable, "", 0, false},
        {"submit truncated", EXECUTE,
         "\"match\":\"submit\",\"kind\":\"unreadable\",\"form\":\"truncated\"", 5, "HY000",
         unreadable, "", 0, false},
        {"submit empty", EXECUTE, "\"match\":\"submit\",\"kind\":\"unreadable\",\"form\":\"empty\"",
         5, "HY000", unreadable, "", 0, false},
        {"submit bad UTF-8", EXECUTE,
         "\"match\":\"submit\",\"kind\":\"unreadable\",\"form\":\"bad_utf8\"", 5, "HY000",
         unreadable, "", 0, false},
        {"status html", EXECUTE, "\"match\":\"status\",\"kind\":\"unreadable\"", 5, "HY000",
         unreadable, "", 1, false},
        {"status empty", EXECUTE, "\"match\":\"status\",\"kind\":\"unreadable\",\"form\":\"empty\"",
         5, "HY000", unreadable, "", 1, false},
        {"first page truncated", EXECUTE,
         "\"match\":\"result\",\"kind\":\"unreadable\",\"form\":\"truncated\"", 5, "HY000",
         unreadable, "", 1, false},
        {"first page nested too deep", EXECUTE,
         "\"match\":\"result\",\"kind\":\"unreadable\",\"form\":\"deep\"", 5, "HY000",
         unreadable + "nesting too deep", "", 1, false},
        {"later page html", LATER_PAGE, "\"match\":\"result\",\"kind\":\"unreadable\"", 5, "HY000",
         unreadable, "", -1, false},
        {"later page empty", LATER_PAGE,
         "\"match\":\"result\",\"kind\":\"unreadable\",\"form\":\"empty\"", 5, "HY000", unreadable,
         "", -1, false},
        {"describe truncated", COLUMNS,
         "\"match\":\"describe\",\"kind\":\"unreadable\",\"form\":\"truncated\"", 5, "HY000",
         unreadable, "", -1, false},
        {"table list page html", TABLES, "\"match\":\"result\",\"kind\":\"unreadable\"", 5, "HY000",
         unreadable, "", -1, false},
        {"renewal dropped", RENEWAL, "\"match\":\"token\",\"kind\":\"drop\"", -1, "08S01", link,
         "emu", -1, true},
        {"renewal refused", RENEWAL,
         "\"match\":\"token\",\"kind\":\"not_success\",\"message\":\"Account locked\"", 401,
         "HY000", system + "Account locked", "", -1, true},
        {"renewal unreadable", RENEWAL,
         "\"match\":\"token\",\"kind\":\"unreadable\",\"form\":\"truncated\"", 5, "HY000",
         unreadable, "", -1, true},
        {"login dropped", CONNECT, "\"match\":\"token\",\"kind\":\"drop\"", -1, "08001", link,
         "emu", -1, true},
        {"login refused", CONNECT,
         "\"match\":\"token\",\"kind\":\"not_success\",\"message\":\"No such user\"", 401, "HY000",
         system + "No such user", "", -1, true},
        {"login answer unreadable", CONNECT,
         "\"match\":\"token\",\"kind\":\"unreadable\",\"form\":\"empty\"", 5, "HY000", unreadable,
         "", -1, true},
    };
    // Each row starts clean: any previous connection is closed, the project's emulator state is
    // reset and polls set to 0. Token-only rows are skipped in signing mode, which makes no token
    // requests.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.tokenOnly && GetParam() == 1) {
            continue;
        }
        if (conn != nullptr) {
            drop();
            NavixCloseConnection(conn);
            conn = nullptr;
        }
        emu.reset(project);
        polls(0);
        memset(&rec, 0, sizeof(rec));
        int ret = -99;
        size_t statusBefore = 0;
        if (r.action == CONNECT) {
            // The fault is set before opening, so the login request meets it. A null connection is
            // mapped to ret 1 so the checks below hold for both paths.
            fault(r.fault);
            ConnProperty p = property();
            conn = NavixOpenConnection(&p, "DSN=vkl", &rec);
            EXPECT_EQ(nullptr, conn);
            ret = conn == nullptr ? 1 : 0;
        } else if (r.action == UNREACHABLE_HOST) {
            ConnProperty p = property();
            // Port 1 on loopback, reached only by the service calls: the login still goes to the
            // emulator through VORN_IDENTITY_HOST.
            setText(p.HOST, "127.0.0.1:1");
            DiagRecord openRec;
            conn = NavixOpenConnection(&p, "DSN=vkl", &openRec);
            ASSERT_NE(nullptr, conn) << openRec.message; // the identity service is elsewhere
            ret = exec("select 1");
        } else {
            open();
            if (r.action == RENEWAL) {
                // An expiry of 0 makes the token count as lapsed, so the next call renews it and
                // meets the token fault.
                conn->restApi->tokenExpiry = 0;
            }
            if (r.action == LATER_PAGE) {
                ASSERT_EQ(0, exec("select id from numbers order by id"));
                for (int i = 1; i <= 100; ++i) {
                    ASSERT_EQ(0, DBFetch(rs));
                }
            }
            fault(r.fault);
            // Counted after the setup and the fault, so `statusCalls` covers only the failing
            // call's own requests.
            statusBefore = calls("/status").size();
            switch (r.action) {
            case LATER_PAGE:
                ret = DBFetch(rs); // the page fails: never "no more rows"
                EXPECT_EQ(0, DBFillDiagRecord(rs, &rec));
                break;
            case COLUMNS:
                drop();
                ret = DBColumns(conn, "customers", &rs, &rec);
                break;
            case TABLES:
                drop();
                ret = DBTables(conn, "", &rs, &rec);
                break;
            default:
                ret = exec("select id from numbers where id < 3");
                break;
            }
        }
        EXPECT_EQ(1, ret);
        if (r.native < 0) {
            // Transport rows cannot name the exact library code and accept any positive value.
            EXPECT_GT(rec.nativeCode, 0);
        } else {
            EXPECT_EQ(r.native, rec.nativeCode);
        }
        EXPECT_STREQ(r.state, rec.sqlState);
        const std::string message = rec.message;
        EXPECT_EQ(0u, message.find(r.message)) << message;
        // A prefix ending in ": " must be followed by a reason of some length.
        if (r.message.compare(r.message.size() - 2, 2, ": ") == 0) {
            EXPECT_GT(message.size(), r.message.size()) << message; // a reason follows the prefix
        }
        if (!r.host.empty()) {
            const std::string host = r.host == "emu" ? emu.hostPort() : r.host;
            EXPECT_EQ(message.size() - host.size() - 8, message.rfind(" (host " + host + ")"))
                << message;
        }
        if (r.statusCalls >= 0) {
            EXPECT_EQ(statusBefore + r.statusCalls, calls("/status").size());
        }
        if (r.action == LATER_PAGE) {
            // The failed page is asked for again and delivers the next row.
            ASSERT_EQ(0, DBFetch(rs));
            // The failed page is asked for again, and delivers the next row.
            EXPECT_EQ("101", cell(0));
        } else if (r.action != CONNECT) {
            // Any other failing call leaves no result set behind.
            EXPECT_EQ(nullptr, rs);
        }
    }
}

// A page whose rows are no array or are wider than the columns, or a result
// that ends short of the first page's row count, fails the fetch (or the
// execution, for the first page): never "no more rows" after part of the
// result. The pages are asked for as for a whole result.
TEST_P(ClientIT, ShortResultFailsTheFetch) {
    auto page = [](const std::string& rowCount, const std::string& rows,
                   const std::string& schema = R"([{"id":"INT"}])") {
        return "\"match\":\"result\",\"kind\":\"status\",\"status\":200,\"body\":" +
               emuJsonString(R"({"is_success":true,"message":"","job_id":"j","job_type":"QUERY",)"
                             R"("input_size":0,"row_count":)" +
                             rowCount + R"(,"schema":)" + schema + R"(,"rows":)" + rows + "}");
    };
    // n single-cell rows (or one row of n columns), and n INT columns.
    auto many = [](int n, const char* each) {
        std::string out = "[";
        for (int i = 0; i < n; ++i)
            out += std::string(i > 0 ? "," : "") + each;
        return out + "]";
    };
    const struct Row {
        const char* name;
        int firstFaultyPage; // the faults answer this page and the next ones
        std::vector<std::string> faults;
        int delivered; // rows fetched before the failure
        std::string reason;
    } rows[] = {
        {"rows an object", 2, {page("250", "{}")}, 100, "rows is not an array"},
        {"rows a text", 2, {page("250", "\"garbage\"")}, 100, "rows is not an array"},
        {"a row that is no array", 2, {page("250", "[[101],7]")}, 100, "row 2 is not an array"},
        {"no rows", 2, {page("250", "[]")}, 100, "the result ended after 100 of 250 rows"},
        {"one row, then none",
         2,
         {page("250", "[[101]]"), page("250", "[]")},
         101,
         "the result ended after 101 of 250 rows"},
        {"rows with a count of 0",
         2,
         {page("0", "[[101]]")},
         100,
         "page 2 holds 1 rows but the row count of 0 leaves room for 0"},
        {"first page without rows but a count",
         1,
         {page("250", "[]")},
         0,
         "the result ended after 0 of 250 rows"},
        {"first page rows an object", 1, {page("250", "{}")}, 0, "rows is not an array"},
        {"first page rows with a count of 0",
         1,
         {page("0", "[[1],[2]]")},
         0,
         "page 1 holds 2 rows but the row count of 0 leaves room for 0"},
        {"first page with more rows than its count",
         1,
         {page("1", "[[1],[2],[3]]")},
         0,
         "page 1 holds 3 rows but the row count of 1 leaves room for 1"},
        {"later page with more rows than remain",
         2,
         {page("250", many(151, "[7]"))},
         100,
         "page 2 holds 151 rows but the row count of 250 leaves room for 150"},
        {"a later row count of -1",
         2,
         {page("-1", "[[101]]")},
         100,
         "page 2 holds 1 rows but the row count of -1 leaves room for 0"},
        {"a later row wider than the schema",
         2,
         {page("250", "[[101,7]]")},
         100,
         "row 1 of page 2 holds 2 cells but the result has 1 columns"},
        {"more columns than ODBC counts",
         1,
         {page("1", "[" + many(32768, "1") + "]", many(32768, R"({"c":"INT"})"))},
         0,
         "the result has 32768 columns, more than 32767 that ODBC can count"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (conn != nullptr) { // a reset forgets the connection's token
            drop();
            NavixCloseConnection(conn);
            conn = nullptr;
        }
        emu.reset(project);
        polls(0);
        open();
        // A faulty first page must be armed before the execution, which fetches page 1 itself.
        if (r.firstFaultyPage == 1) {
            for (const std::string& f : r.faults)
                fault(f);
        }
        int ret = exec("select id from numbers order by id");
        int delivered = 0;
        if (r.firstFaultyPage > 1) {
            ASSERT_EQ(0, ret) << rec.message;
            // Later faults are armed after page 1 has arrived and are used one per page request,
            // in order.
            for (const std::string& f : r.faults)
                fault(f);
            while ((ret = DBFetch(rs)) == 0) {
                ++delivered;
            }
            memset(&rec, 0, sizeof(rec));
            // The reason of the failed fetch is read from the result set, not from the execution's
            // record.
            rs->fillDiagRecord(&rec);
        }
        EXPECT_EQ(1, ret);
        EXPECT_EQ(r.delivered, delivered);
        expectDiag(5, "HY000", "VKL ODBC Unreadable service answer: " + r.reason);
        // One request per page, in order: the first faulty page is the last.
        const std::vector<std::string> pages = pageQueries();
        ASSERT_FALSE(pages.empty());
        // With "one row, then none", last = 2 + 2 − 1 = 3: page 2 gives row 101, page 3 is empty,
        // and three page requests were made in all.
        const size_t last = r.firstFaultyPage + r.faults.size() - 1;
        EXPECT_EQ("current-page=" + std::to_string(last) + "&page-size=100", pages.back());
        EXPECT_EQ(last, pages.size());
    }
}

// Counts beyond 2^31 (and 2^32) are counts: the answer is read, the row
// count kept whole, and the rows that exist are delivered. A description
// is held to its own count.
TEST_P(ClientIT, LargeCountsAreReadWhole) {
    open();
    fault("\"match\":\"status\",\"kind\":\"big_counts\"");
    fault("\"match\":\"result\",\"kind\":\"big_counts\"");
    ASSERT_EQ(0, exec("select id from numbers order by id")) << rec.message;
    // 5000000000 does not fit 32 bits, and the count must be kept whole.
    EXPECT_EQ(5000000000ULL, rs->m_irowNum);
    int rows = 0, ret;
    while ((ret = DBFetch(rs)) == 0) {
        ++rows;
        ASSERT_EQ(std::to_string(rows), cell(0));
    }
    EXPECT_EQ(250, rows);
    // The rows that exist are all there, but not the count the first page
    // promised: that is no complete result.
    EXPECT_EQ(1, ret);
    rs->fillDiagRecord(&rec);
    // After all 250 rows, the next fetch fails with native 5, because the promised count was not
    // reached.
    expectDiag(5, "HY000",
               "VKL ODBC Unreadable service answer: the result ended after 250 of 5000000000 rows");
    drop();
    // A column_count of 2^31 against a description of five columns is refused with the same code
    // and state.
    fault("\"match\":\"describe\",\"kind\":\"big_counts\",\"value\":2147483648");
    EXPECT_EQ(1, DBColumns(conn, "customers", &rs, &rec));
    expectDiag(5, "HY000",
               "VKL ODBC Unreadable service answer: the table description holds 5 columns but "
               "its column_count is 2147483648");
}

TEST_P(ClientIT, LongServiceMessageIsCutInTheRecord) {
    open();
    std::string text(1100, 'x');
    fault("\"match\":\"submit\",\"kind\":\"status\",\"status\":400,\"body\":\"" + text + "\"");
    EXPECT_EQ(1, exec("select 1"));
    // Of the 1100 characters, the record keeps the 22-character prefix, 997 characters and a
    // three-byte mark: 1022 bytes.
    EXPECT_EQ("VKL Service response: " + std::string(997, 'x') + "\xE2\x80\xA6", rec.message);
}

TEST_P(ClientIT, WrongCredentialsFailTheConnectInTokenModeOnly) {
    ConnProperty p = property();
    setText(p.PASSWORD, "wrong-password");
    setText(p.SK, "wrong-secret");
    DiagRecord openRec;
    memset(&openRec, 0, sizeof(openRec));
    conn = NavixOpenConnection(&p, "DSN=vkl", &openRec);
    // Signing mode sends nothing at connect, so the wrong secret surfaces only at the first job,
    // as native 4.
    if (GetParam() == 1) {
        // Signing sends nothing at connect; the service refuses the first job.
        ASSERT_NE(nullptr, conn);
        EXPECT_EQ(1, exec("select 1"));
        EXPECT_EQ(4, rec.nativeCode);
        EXPECT_EQ(0, openRec.nativeCode);
    } else {
        EXPECT_EQ(nullptr, conn);
        // Token mode logs in at connect, so the refusal comes as 401 and HY000 with the identity
        // service's reason.
        EXPECT_EQ(401, openRec.nativeCode);
        EXPECT_STREQ("HY000", openRec.sqlState);
        EXPECT_STREQ("VKL ODBC System ERROR. Identity service answered 401: The username or "
                     "password is wrong.",
                     openRec.message);
    }
}

// Statements of one token-mode connection run on 8 threads at once, across
// several lives of a short-lived token: every row is right, every request
// carries a live token, and the token is renewed once per renewal, not once
// per thread.
TEST(ClientThreads, EightThreadsShareOneTokenConnection) {
    EmuClient& emu = EmuClient::get();
    EnvGuard identity("VORN_IDENTITY_HOST", emu.hostPort().c_str());
    const std::string project = emu.uniqueProject("client-threads");
    // A token_ttl of 4 makes the token lapse several times during the 9-second run.
    emu.config("{\"project\":" + emuJsonString(project) + ",\"running_polls\":0,\"token_ttl\":4}");
    ConnProperty p = clienttest::makeProperty(2, project);
    setText(p.HOST, emu.hostPort());
    setText(p.SSLCA, emu.caFile());
    setText(p.DATABASE, "db1");
    setText(p.ACCOUNT, emu::kAccount);
    setText(p.USER, emu::kUser);
    setText(p.PASSWORD, emu::kPassword);
    DiagRecord openRec;
    memset(&openRec, 0, sizeof(openRec));
    NavixConnection* conn = NavixOpenConnection(&p, "DSN=vkl", &openRec);
    ASSERT_NE(nullptr, conn) << openRec.message;

    std::mutex problemsMutex;
    std::vector<std::string> problems;
    std::atomic<int> queries(0);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(9);
    // Each thread alternates a local statement with a query and checks every row against its id. A
    // thread stops at its first problem.
    auto work = [&](int t) {
        auto report = [&](const std::string& what) {
            std::lock_guard<std::mutex> lock(problemsMutex);
            problems.push_back("thread " + std::to_string(t) + ": " + what);
        };
        // The clock is checked only at the start of each round, so a round begun just before `end`
        // may finish after it.
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
            DiagRecord r;
            NavixQueryResultSet* rs = nullptr;
            // Settings and the current database change under the other threads.
            const std::string local =
                i % 2 == 0 ? "set vkl.thread" + std::to_string(t) + "=" + std::to_string(i)
                           : std::string("use db1");
            if (NavixExecute(conn, local.c_str(), &rs, &r) != 0) {
                report(local + ": " + r.message);
                return;
            }
            delete rs;
            rs = nullptr;
            // Every fifth query spans two result pages.
            const int first = i % 5 == 4 ? 51 : t * 25 + 1 + i % 7;
            const int last = i % 5 == 4 ? 250 : first + 9;
            const std::string sql = "select id, label from numbers where id between " +
                                    std::to_string(first) + " and " + std::to_string(last) +
                                    " order by id";
            if (NavixExecute(conn, sql.c_str(), &rs, &r) != 0) {
                report(sql + ": " + r.message);
                return;
            }
            int id = first;
            char buf[32];
            int32_t len = 0, isNull = 0;
            int fr;
            while ((fr = DBFetch(rs)) == 0) {
                if (DBGetFieldAsCString(rs, 1, buf, sizeof buf, &len, &isNull) != 0 ||
                    std::string(buf) != "row " + std::to_string(id)) {
                    report(sql + ": wrong row " + buf);
                    break;
                }
                ++id;
            }
            // A failed fetch is reported with its record. Otherwise, too few rows shows as a count
            // mismatch.
            if (fr == 1) {
                DBFillDiagRecord(rs, &r);
                report(sql + ": fetch failed: " + r.message);
            } else if (id != last + 1) {
                report(sql + ": " + std::to_string(id - first) + " rows");
            }
            delete rs;
            ++queries;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back(work, t);
    }
    for (std::thread& th : threads) {
        th.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // gtest evaluates the streamed message only when the expectation fails, so `front()` is called
    // only on a non-empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // That is two queries per thread on average over the run.
    EXPECT_GE(queries.load(), 16);
    std::vector<std::string> settings = conn->serverConfSnapshot();
    EXPECT_EQ(8u, settings.size());
    NavixCloseConnection(conn);
    // A token lives about 4 s and is renewed at half its life: at least two
    // renewals in the run. Renewed once per renewal (not once per thread that
    // found it lapsing), the count stays near one per two seconds, far from
    // eight at a time.
    const size_t tokens = emu.requests(project, "/v3/auth/tokens").size();
    EXPECT_GE(tokens, 3u);
    // The first login counts too. For a 9.3-second run the bound is 11.3, which allows at most 11
    // token requests.
    EXPECT_LE((double)tokens, 2.0 + seconds);
}
