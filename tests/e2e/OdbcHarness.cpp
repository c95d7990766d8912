/*
 * Test-harness support for end-to-end ODBC tests that run a driver against a local emulator. main
 * checks the environment, reads the emulator's address and CA file, and writes private ini files
 * with one DSN per login case before any test runs. Connection and Statement wrap ODBC handles and
 * free them in their destructors. Helpers build connection strings and read diagnostics or text
 * cells. Other helpers count and inspect the requests the emulator recorded for a project, or send
 * it fault and config JSON.
 */
#include "OdbcHarness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

namespace e2e {

const char* const kAk = "EMUAK0000000000000001";
const char* const kSk = "emu-secret-key-0001";
const char* const kAccount = "emuaccount";
const char* const kUser = "emuuser";
const char* const kPassword = "emu-Pass_01";
const char* const kRegion = "emu-region-1";

const char* const kDsnAksk = "vkl_aksk";
const char* const kDsnToken = "vkl_token";
const char* const kDsnBadPass = "vkl_badpass";
const char* const kDsnNoRegion = "vkl_noregion";

// Builds a project name from a DSN name with underscores turned into dashes, so "vkl_aksk" becomes
// "e2e-dsn-vkl-aksk".
std::string dsnProject(const char* dsn) {
    std::string p = std::string("e2e-dsn-") + dsn;
    std::replace(p.begin(), p.end(), '_', '-');
    return p;
}

namespace {

// These are set once in main, before writePrivateIni and before any test runs, and are only read
// after that.
std::string g_driverPath;
std::string g_hostPort;
std::string g_caFile;
std::string g_iniDir;

// Exits with code 2 when the variable is either unset or empty, so later code can assume a
// non-empty value.
std::string requireEnv(const char* name) {
    const char* v = getenv(name);
    if (!v || !*v) {
        fprintf(stderr, "environment variable %s is not set\n", name);
        exit(2);
    }
    return v;
}

void writeFile(const std::string& path, const std::string& text) {
    // The stream state is checked only after writing, so a failed open and a failed write both end
    // in the same exit(2).
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        exit(2);
    }
}

// The driver manager caches where its ini files are on first use, so the
// private files are written once, before the first ODBC call of the process.
void writePrivateIni() {
    char tmpl[] = "/tmp/vorn-e2e-XXXXXX";
    // mkdtemp rewrites the XXXXXX in tmpl in place, so tmpl then holds the name of the directory
    // it created.
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        exit(2);
    }
    g_iniDir = tmpl;
    writeFile(g_iniDir + "/odbcinst.ini",
              "[VKL]\nDescription = VKL cloud analytics service\nDriver = " + g_driverPath + "\n");

    std::ostringstream ini;
    // Every DSN section names the "VKL" driver entry of odbcinst.ini, takes the shared host and CA
    // settings, and uses a project derived from its own DSN name, so each DSN's requests land in a
    // separate emulator project.
    auto section = [&](const char* dsn, const std::string& body) {
        ini << "[" << dsn << "]\nDriver = VKL\nHOST = " << g_hostPort
            << "\nPROJECTID = " << dsnProject(dsn)
            << "\nDATABASE = db1\nCHARSET = UTF-8\nSSLCA = " << g_caFile << "\n"
            << body << "\n";
    };
    // The section of the DSN that the connection strings of the tests name
    // ("DSN=e2e"): a string written out by hand still trusts the emulator.
    ini << "[e2e]\nSSLCA = " << g_caFile << "\n\n";
    section(kDsnAksk, std::string("REGION = ") + kRegion + "\nAUTHMODE = 1\nAK = " + kAk +
                          "\nSK = " + kSk + "\n");
    section(kDsnToken, std::string("REGION = ") + kRegion + "\nAUTHMODE = 0\nACCOUNT = " +
                           kAccount + "\nUSER = " + kUser + "\nPASSWORD = " + kPassword + "\n");
    // This DSN uses the same account and user as the token DSN but a different password.
    section(kDsnBadPass, std::string("REGION = ") + kRegion + "\nAUTHMODE = 0\nACCOUNT = " +
                             kAccount + "\nUSER = " + kUser + "\nPASSWORD = not-the-password\n");
    // This DSN leaves out the REGION key on purpose.
    section(kDsnNoRegion, std::string("AUTHMODE = 1\nAK = ") + kAk + "\nSK = " + kSk + "\n");
    writeFile(g_iniDir + "/odbc.ini", ini.str());

    // ODBCSYSINI names the directory holding odbcinst.ini and ODBCINI the DSN file, so the driver
    // manager reads only these private files.
    setenv("ODBCSYSINI", g_iniDir.c_str(), 1);
    setenv("ODBCINI", (g_iniDir + "/odbc.ini").c_str(), 1);
}

void removePrivateIni() {
    // Empty when writePrivateIni never ran, as on the list-tests path. rmdir only succeeds once
    // both files are gone.
    if (g_iniDir.empty()) return;
    unlink((g_iniDir + "/odbcinst.ini").c_str());
    unlink((g_iniDir + "/odbc.ini").c_str());
    rmdir(g_iniDir.c_str());
}

// Lowercases first, then turns any character that is not alphanumeric into '-'. For example,
// "Conn_Test.A" becomes "conn-test-a".
std::string sanitize(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (!isalnum(static_cast<unsigned char>(c))) c = '-';
    }
    return s;
}

} // namespace

const std::string& driverPath() {
    return g_driverPath;
}
const std::string& hostPort() {
    return g_hostPort;
}
const std::string& caFile() {
    return g_caFile;
}
EmuClient& emulator() {
    return EmuClient::get();
}

// Gives each test its own emulator project, for example suite "Auth" and test "Bad_Pass" give
// "e2e-auth-bad-pass", so its request counts are not mixed with those of other tests.
std::string testProject() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string p = "e2e-" + sanitize(info->test_suite_name()) + "-" + sanitize(info->name());
    return p;
}

static std::string common(const std::string& project) {
    // DSN=e2e picks up the [e2e] section of the private odbc.ini, which carries its own SSLCA
    // line.
    return "DRIVER=" + g_driverPath + ";DSN=e2e;HOST=" + g_hostPort + ";REGION=" + kRegion +
           ";PROJECTID=" + project + ";DATABASE=db1;CHARSET=UTF-8";
}

// The first entry of a key counts, so the trust entry goes last: an SSLCA in
// extra replaces it.
static std::string trusting(const std::string& s) {
    return s + ";SSLCA=" + g_caFile;
}

std::string akskConnStr(const std::string& project, const std::string& extra) {
    std::string s = common(project) + ";AUTHMODE=1;AK=" + kAk + ";SK=" + kSk;
    // extra is appended after the fixed keys, so a key it repeats comes second and does not
    // replace the fixed one. SSLCA is the exception, because trusting() only adds it afterwards.
    if (!extra.empty()) s += ";" + extra;
    return trusting(s);
}

std::string tokenConnStr(const std::string& project, const std::string& extra) {
    std::string s = common(project) + ";AUTHMODE=0;ACCOUNT=" + kAccount + ";USER=" + kUser +
                    ";PASSWORD=" + kPassword;
    if (!extra.empty()) s += ";" + extra;
    return trusting(s);
}

Diag diag(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT rec, SQLSMALLINT bufLen) {
    Diag d;
    SQLCHAR state[6] = {0};
    // The message buffer is filled with 0xFF rather than zeros, so the text is cut at the
    // terminator the driver writes. strnlen never reads past bufLen even when there is none.
    std::vector<SQLCHAR> msg(bufLen > 0 ? bufLen : 1, 0xFF);
    d.ret = SQLGetDiagRec(type, h, rec, state, &d.native, msg.data(), bufLen, &d.textLen);
    if (SQL_SUCCEEDED(d.ret)) {
        d.state = reinterpret_cast<char*>(state);
        if (bufLen > 0)
            d.text = std::string(reinterpret_cast<char*>(msg.data()),
                                 strnlen(reinterpret_cast<char*>(msg.data()), bufLen));
    }
    return d;
}

std::string diagText(SQLSMALLINT type, SQLHANDLE h) {
    std::string all;
    // Reads at most records 1 to 4 and stops at the first record that cannot be read.
    for (SQLSMALLINT rec = 1; rec < 5; ++rec) {
        Diag d = diag(type, h, rec);
        if (!SQL_SUCCEEDED(d.ret)) break;
        all += "[" + d.state + "] " + d.text + " (" + std::to_string(d.native) + ") ";
    }
    return all;
}

Connection::Connection() {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw std::runtime_error("SQLAllocHandle(ENV) failed");
    // The ODBC version attribute is set on the environment before the connection handle is
    // allocated from it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
        throw std::runtime_error("SQLAllocHandle(DBC) failed");
}

// Disconnects first, then frees the handles in reverse order of allocation, connection before
// environment.
Connection::~Connection() {
    if (connected) SQLDisconnect(dbc);
    if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
}

SQLRETURN Connection::driverConnect(const std::string& connStr, std::string* outConnStr,
                                    SQLSMALLINT outBufLen, SQLSMALLINT* outLen) {
    // The buffer has at least one zero byte, so data() is valid and *outConnStr is empty when the
    // driver writes nothing. len starts at -1 so a caller can tell that the driver never set it.
    std::vector<SQLCHAR> out(outBufLen > 0 ? outBufLen : 1, 0);
    SQLSMALLINT len = -1;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr,
                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(connStr.c_str())),
                                    SQL_NTS, out.data(), outBufLen, &len, SQL_DRIVER_NOPROMPT);
    if (SQL_SUCCEEDED(rc)) connected = true;
    if (outConnStr) *outConnStr = reinterpret_cast<char*>(out.data());
    if (outLen) *outLen = len;
    return rc;
}

SQLRETURN Connection::connect(const std::string& dsn, const std::string& user,
                              const std::string& password) {
    SQLRETURN rc =
        SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn.c_str())), SQL_NTS,
                   reinterpret_cast<SQLCHAR*>(const_cast<char*>(user.c_str())), SQL_NTS,
                   reinterpret_cast<SQLCHAR*>(const_cast<char*>(password.c_str())), SQL_NTS);
    if (SQL_SUCCEEDED(rc)) connected = true;
    return rc;
}

SQLRETURN Connection::disconnect() {
    SQLRETURN rc = SQLDisconnect(dbc);
    // connected stays true if the disconnect fails, so the destructor tries it again.
    if (SQL_SUCCEEDED(rc)) connected = false;
    return rc;
}

Statement::Statement(Connection& conn) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conn.dbc, &h)))
        throw std::runtime_error("SQLAllocHandle(STMT) failed");
}

Statement::~Statement() {
    release();
}

void Statement::release() {
    if (h) SQLFreeHandle(SQL_HANDLE_STMT, h);
    // Resetting h makes a second release, or the destructor after an explicit release, do nothing.
    h = SQL_NULL_HSTMT;
}

SQLRETURN Statement::exec(const std::string& sql) {
    return SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
}

SQLSMALLINT Statement::numCols() {
    // Returns -1 if SQLNumResultCols fails without writing a count.
    SQLSMALLINT n = -1;
    SQLNumResultCols(h, &n);
    return n;
}

std::string Statement::diagText() {
    return e2e::diagText(SQL_HANDLE_STMT, h);
}

std::string getText(SQLHSTMT h, SQLUSMALLINT col, SQLLEN bufLen) {
    std::vector<char> buf(bufLen, 0);
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(h, col, SQL_C_CHAR, buf.data(), bufLen, &ind);
    if (!SQL_SUCCEEDED(rc)) return "<error " + std::to_string(rc) + ">";
    if (ind == SQL_NULL_DATA) return "<null>";
    // By the length: a NUL inside a value is part of it.
    return std::string(buf.data(), ind >= 0 && ind < bufLen ? (size_t)ind : strlen(buf.data()));
}

std::vector<std::vector<std::string>> Statement::fetchAllText(SQLSMALLINT maxCols) {
    std::vector<std::vector<std::string>> rows;
    // At most maxCols columns are read per row. If numCols() returns -1, each row comes back
    // empty.
    SQLSMALLINT n = std::min(numCols(), maxCols);
    // Stops after 100000 rows. A failed fetch records a non-fatal test failure and returns the
    // rows read so far.
    for (int guard = 0; guard < 100000; ++guard) {
        SQLRETURN rc = SQLFetch(h);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) {
            ADD_FAILURE() << "SQLFetch failed with " << rc << ": " << diagText();
            break;
        }
        std::vector<std::string> row;
        for (SQLSMALLINT c = 1; c <= n; ++c)
            row.push_back(getText(h, c));
        rows.push_back(row);
    }
    return rows;
}

std::string columnName(SQLHSTMT h, SQLUSMALLINT col) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(
            SQLDescribeCol(h, col, name, sizeof name, &len, &type, &size, &digits, &nullable)))
        return "";
    return reinterpret_cast<char*>(name);
}

// Returns 0 when no column has that exact name, since result columns are numbered from 1.
SQLUSMALLINT columnIndex(SQLHSTMT h, const std::string& name) {
    SQLSMALLINT n = 0;
    SQLNumResultCols(h, &n);
    for (SQLSMALLINT c = 1; c <= n; ++c)
        if (columnName(h, c) == name) return c;
    return 0;
}

size_t countRequests(const std::string& project, const std::string& method,
                     const std::string& pathPart) {
    size_t n = 0;
    for (const EmuRequest& r : emulator().requests(project))
        if (r.method == method && r.path.find(pathPart) != std::string::npos) ++n;
    return n;
}

void fault(const std::string& project, const std::string& match, const std::string& kind,
           const std::string& extraJson) {
    // extraJson is spliced in as further members of the same object, so it must be comma-separated
    // "key":value pairs without braces.
    std::string json =
        "{\"project\":\"" + project + "\",\"match\":\"" + match + "\",\"kind\":\"" + kind + "\"";
    if (!extraJson.empty()) json += "," + extraJson;
    json += "}";
    emulator().fault(json);
}

void runningPolls(const std::string& project, int polls) {
    emulator().config("{\"project\":\"" + project +
                      "\",\"running_polls\":" + std::to_string(polls) + "}");
}

size_t submitRequests(const std::string& project) {
    return countRequests(project, "POST", "/jobs/submit-job");
}

size_t statusRequests(const std::string& project) {
    size_t n = 0;
    for (const EmuRequest& r : emulator().requests(project))
        if (r.method == "GET" && r.path.size() > 7 &&
            r.path.compare(r.path.size() - 7, 7, "/status") == 0)
            ++n;
    return n;
}

size_t pageRequests(const std::string& project) {
    size_t n = 0;
    for (const EmuRequest& r : emulator().requests(project))
        if (r.method == "GET" && r.query.find("current-page=") != std::string::npos) ++n;
    return n;
}

size_t tokenRequests(const std::string& project) {
    return countRequests(project, "POST", "/v3/auth/tokens");
}

std::vector<std::string> submittedSql(const std::string& project) {
    std::vector<std::string> out;
    for (const EmuRequest& r : emulator().requests(project)) {
        // Uses the same method and path test as submitRequests, and a body that fails to parse
        // still adds an entry. The result therefore has one entry per counted submit request.
        if (r.method != "POST" || r.path.find("/jobs/submit-job") == std::string::npos) continue;
        try {
            std::istringstream in(r.body);
            boost::property_tree::ptree tree;
            boost::property_tree::read_json(in, tree);
            out.push_back(tree.get<std::string>("sql", "<no sql>"));
        } catch (const std::exception& e) {
            out.push_back(std::string("<bad body: ") + e.what() + ">");
        }
    }
    return out;
}

} // namespace e2e

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test listing (gtest_discover_tests) needs neither emulator nor driver.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    e2e::g_driverPath = e2e::requireEnv("VORN_DRIVER_PATH");
    // Checked before EmuClient::get() is first used.
    e2e::requireEnv("VORN_EMULATOR_PORT_FILE");
    e2e::g_hostPort = EmuClient::get().hostPort();
    e2e::g_caFile = EmuClient::get().caFile();
    // TIMESTAMP cells are shown in local time; the expected values are UTC.
    setenv("TZ", "UTC", 1);
    // tzset makes the C library re-read TZ now, not only on its next time conversion.
    tzset();
    // The driver reads the identity host when it asks for a token.
    setenv("VORN_IDENTITY_HOST", e2e::g_hostPort.c_str(), 1);
    // Must follow the lines that set g_hostPort and g_caFile, because both are written into the
    // ini files, and must come before RUN_ALL_TESTS, per the comment on writePrivateIni.
    e2e::writePrivateIni();
    int rc = RUN_ALL_TESTS();
    // The temporary directory is removed before main returns, and the tests' result code is passed
    // through.
    e2e::removePrivateIni();
    return rc;
}
