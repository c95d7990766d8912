// The logging front end and the attach handler, linked statically.
#include <dlfcn.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "NavixLogging.h"
#include "SecretMask.h"
#include "odbc.h"

using log4cplus::LogLevel;

TEST(NavixLogging, EntryIsFunctionNameThenMessage) {
    LogCapture capture;
    // The entry's message is the function name, then "][", then the formatted text:
    // "NavixQueryResultSet::runSql" + "][" + "job abc in 7 s".
    NavixLogging(NAVIX_INFO, "some/file.cpp", "NavixQueryResultSet::runSql", 42, "job %s in %d s",
                 "abc", 7);
    ASSERT_EQ(capture.entries().size(), 1u);
    const CapturedEntry& e = capture.entries()[0];
    EXPECT_EQ(e.message, "NavixQueryResultSet::runSql][job abc in 7 s");
    EXPECT_EQ(e.file, "some/file.cpp");
    EXPECT_EQ(e.line, 42);
    EXPECT_EQ(e.level, log4cplus::INFO_LOG_LEVEL);
    // The function field names the front end itself, never the caller.
    EXPECT_NE(e.function.find("NavixLogging"), std::string::npos);
    EXPECT_EQ(e.function.find("runSql"), std::string::npos);
}

TEST(NavixLogging, EachLevelMapsToItsLog4cplusLevel) {
    LogCapture capture;
    // Indexed by the plain level number: 0 is trace, and so on up to 5, which is fatal.
    const LogLevel expected[] = {log4cplus::TRACE_LOG_LEVEL, log4cplus::DEBUG_LOG_LEVEL,
                                 log4cplus::INFO_LOG_LEVEL,  log4cplus::WARN_LOG_LEVEL,
                                 log4cplus::ERROR_LOG_LEVEL, log4cplus::FATAL_LOG_LEVEL};
    for (int level = 0; level <= 5; level++) {
        NavixLogging(level, __FILE__, "f", __LINE__, "level %d", level);
    }
    ASSERT_EQ(capture.entries().size(), 6u);
    for (int level = 0; level <= 5; level++) {
        EXPECT_EQ(capture.entries()[level].level, expected[level]) << "level " << level;
        EXPECT_EQ(capture.entries()[level].message, "f][level " + std::to_string(level));
    }
}

TEST(NavixLogging, LevelsOutsideTheTableLogNothing) {
    // ALL_LOG_LEVEL lets every level through the root, so a missing entry can only come from the
    // level lookup.
    LogCapture capture(log4cplus::ALL_LOG_LEVEL);
    NavixLogging(-1, __FILE__, "f", __LINE__, "minus one");
    NavixLogging(6, __FILE__, "f", __LINE__, "six");
    // A number taken from log4cplus's own level scale is outside the 0 to 5 table too, and is
    // dropped.
    NavixLogging(10000, __FILE__, "f", __LINE__, "log4cplus value");
    EXPECT_TRUE(capture.entries().empty());
    // A level inside the table is still captured, so the empty result above comes from the range
    // check, not from the capture.
    NavixLogging(NAVIX_TRACE, __FILE__, "f", __LINE__, "zero");
    EXPECT_EQ(capture.entries().size(), 1u);
}

TEST(NavixLogging, LevelBelowTheRootThresholdIsDropped) {
    // With the root at WARN, INFO and DEBUG entries are filtered by log4cplus, and only the WARN
    // entry is kept.
    LogCapture capture(log4cplus::WARN_LOG_LEVEL);
    NavixLogging(NAVIX_INFO, __FILE__, "f", __LINE__, "progress");
    NavixLogging(NAVIX_DEBUG, __FILE__, "f", __LINE__, "detail");
    NavixLogging(NAVIX_WARN, __FILE__, "f", __LINE__, "unsupported");
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].message, "f][unsupported");
}

TEST(NavixLogging, LongMessageIsCutToFitTheBuffer) {
    LogCapture capture;
    std::string longText(5000, 'x');
    NAVIX_LOG(NAVIX_ERROR, "DllMain", "%s", longText.c_str());
    ASSERT_EQ(capture.entries().size(), 1u);
    const std::string& msg = capture.entries()[0].message;
    // The entry is capped at 2047 characters: "DllMain][" takes 9, which leaves 2038 of the 5000
    // x's.
    EXPECT_EQ(msg.size(), 2047u);
    EXPECT_EQ(msg.substr(0, 9), "DllMain][");
    EXPECT_EQ(msg.substr(9), std::string(2038, 'x'));

    // One character short of the limit passes whole.
    capture.clear();
    std::string fits(2038, 'y');
    NAVIX_LOG(NAVIX_ERROR, "DllMain", "%s", fits.c_str());
    ASSERT_EQ(capture.entries().size(), 1u);
    // 9 + 2038 = 2047, exactly the cap.
    EXPECT_EQ(capture.entries()[0].message, "DllMain][" + fits);
}

TEST(NavixLogging, SeparatorInsideTheMessageIsKept) {
    LogCapture capture;
    // Only the first "][" is added by the front end; any later ones belong to the message, so
    // splitting at the first one still gives the function name.
    NAVIX_LOG(NAVIX_INFO, "A::b", "x][y][%s", "z][");
    ASSERT_EQ(capture.entries().size(), 1u);
    const std::string& msg = capture.entries()[0].message;
    EXPECT_EQ(msg, "A::b][x][y][z][");
    EXPECT_EQ(msg.substr(0, msg.find("][")), "A::b");
    // A percent sign reaching the format as an argument is not re-expanded.
    capture.clear();
    NAVIX_LOG(NAVIX_INFO, "A::b", "%s", "100%s done");
    EXPECT_EQ(capture.entries()[0].message, "A::b][100%s done");
}

TEST(NavixLogging, OversizedFunctionNameStaysInsideTheBuffer) {
    LogCapture capture;
    // These lengths straddle the 2047 cap. With 2045, name plus "][" fills it and no message is
    // left; 2046 and 2047 cut into the separator or drop it; 3000 overflows on the name alone.
    for (size_t len : {2045u, 2046u, 2047u, 3000u}) {
        capture.clear();
        std::string name(len, 'n');
        NavixLogging(NAVIX_INFO, __FILE__, name.c_str(), __LINE__, "message %d", 1);
        ASSERT_EQ(capture.entries().size(), 1u) << len;
        const std::string& msg = capture.entries()[0].message;
        EXPECT_EQ(msg.size(), 2047u) << len;
        // In every case the result is the joined text cut to its first 2047 characters.
        std::string expected = (name + "][message 1").substr(0, 2047);
        EXPECT_EQ(msg, expected) << len;
    }
}

TEST(NavixLogging, NullArgumentsDoNotCrash) {
    LogCapture capture;
    // NULL file, function and format give an entry holding only the separator and an empty file
    // field.
    NavixLogging(NAVIX_INFO, NULL, NULL, 0, NULL);
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].message, "][");
    EXPECT_EQ(capture.entries()[0].file, "");
}

// The attach handler keeps process-wide state, so its whole story is one test.
TEST(DllMain, AttachDetachAndModuleHandle) {
    // This relies on no earlier attach having run in this process.
    ASSERT_EQ(ghModule, (HINSTANCE)NULL);

    // A handle that names no module gives no path: attach fails.
    int marker = 0;
    // The address of a stack int is not the base of any loaded module.
    HINSTANCE bogus = &marker;
    testing::internal::CaptureStderr();
    EXPECT_EQ(DllMain(bogus, DLL_PROCESS_ATTACH, NULL), FALSE);
    // The text is printed with no trailing newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "VKL ODBC Driver path error");
    EXPECT_EQ(ghModule, (HINSTANCE)NULL) << "a failed attach must not store the handle";

    Dl_info info;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&DllMain), &info), 0);
    // dladdr reports the base of the object that holds DllMain; since the code is linked
    // statically, that object is the test program, and its base serves as the module handle.
    HINSTANCE self = info.dli_fbase;
    char exePath[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(self, exePath, sizeof(exePath)), 0u);
    // dir is the path up to, but not including, the last '/'.
    std::string dir(exePath, strrchr(exePath, '/'));

    {
        LogCapture capture;
        testing::internal::CaptureStderr();
        EXPECT_EQ(DllMain(self, DLL_PROCESS_ATTACH, NULL), TRUE);
        // log4cplus says on the same stream that no log.properties is there.
        std::string console = testing::internal::GetCapturedStderr();
        // When "log4cplus:" is absent, find returns npos and substr keeps the whole output.
        EXPECT_EQ(console.substr(0, console.find("log4cplus:")),
                  "VKL ODBC Driver path = " + dir +
                      "\nVKL odbc loaded by application or driver manager.\n");
        // No log.properties beside the test program: the first entry still
        // reaches the root logger.
        ASSERT_EQ(capture.count("DllMain][VKL odbc loaded by application or driver manager."), 1u);
        EXPECT_EQ(capture.entries().back().level, log4cplus::INFO_LOG_LEVEL);
    }
    EXPECT_EQ(ghModule, self);

    int other = 0;
    testing::internal::CaptureStderr();
    // Thread attach and detach, even with a different handle, print nothing and leave ghModule
    // alone.
    EXPECT_EQ(DllMain(&other, DLL_THREAD_ATTACH, NULL), TRUE);
    EXPECT_EQ(DllMain(&other, DLL_THREAD_DETACH, NULL), TRUE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ghModule, self) << "later calls never replace the handle";

    testing::internal::CaptureStderr();
    // Process detach prints the unload line but does not clear ghModule.
    EXPECT_EQ(DllMain(&other, DLL_PROCESS_DETACH, NULL), TRUE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "VKL odbc is being unloaded.\n");
    EXPECT_EQ(ghModule, self);
}

TEST(GetModuleFileNameA, NamesTheModuleAndCutsToTheBuffer) {
    Dl_info info;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&GetModuleFileNameA), &info), 0);
    char full[MAX_PATH];
    DWORD n = GetModuleFileNameA(info.dli_fbase, full, sizeof(full));
    ASSERT_GT(n, 0u);
    // When the path fits, the return value is its length without the terminator.
    EXPECT_EQ(n, strlen(full));
    EXPECT_EQ(full[0], '/') << "full path expected, got " << full;
    EXPECT_NE(strstr(full, "foundation_logging_test"), nullptr) << full;

    char exe[MAX_PATH];
    // A NULL handle names the main executable, which here is the same file as the module.
    EXPECT_EQ(GetModuleFileNameA(NULL, exe, sizeof(exe)), n);
    EXPECT_STREQ(exe, full);

    char small[8];
    memset(small, 'Z', sizeof(small));
    // When the buffer is too small, the call returns the buffer size (8) and writes 7 characters
    // followed by a NUL.
    EXPECT_EQ(GetModuleFileNameA(info.dli_fbase, small, sizeof(small)), sizeof(small));
    EXPECT_EQ(small[7], '\0');
    EXPECT_EQ(std::string(small), std::string(full, 7));

    // A zero-sized buffer gives 0.
    EXPECT_EQ(GetModuleFileNameA(info.dli_fbase, small, 0), 0u);
    int notAModule = 0;
    // An address that is no module's base gives 0 and leaves an empty string in the buffer.
    EXPECT_EQ(GetModuleFileNameA(&notAModule, full, sizeof(full)), 0u);
    EXPECT_STREQ(full, "");
}

// What the logs show of one "key=value" entry.
TEST(NavixMaskedEntry, SecretsNeverShow) {
    // Each row gives an entry, whether access keys count as secret, and the text the logs show.
    const struct {
        const char* entry;
        bool accessKey;
        const char* shown;
    } rows[] = {
        {"PASSWORD=hunter2", false, "PASSWORD=****"},
        {" pwd =x", false, " pwd =****"},
        {"Sk={a;b}", false, "Sk=****"},
        {"SK=", false, "SK=****"},
        {"AK=key", false, "AK=key"},
        {"AK=key", true, "AK=****"},
        {"ak =key", true, "ak =****"},
        {"SKIP=1", true, "SKIP=1"},
        {"DSN=a=b", true, "DSN=a=b"},
        {"cret", false, "****"},
        {"=x", false, "=x"},
        {"", false, ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.shown, navixMaskedEntry(r.entry, r.accessKey)) << r.entry;
    }
}

// A registered secret shows as "****" in every form: raw, escaped as any
// JSON writer escapes it, overlapping another, and before any cut.
TEST(NavixMaskSecrets, EveryFormOfASecret) {
    NavixSecretSet secrets;
    for (const char* secret : {"p\"q/\xC3\xA9", "abcdef", "defghi", "Z", "\xF0\x9F\x98\x80", ""})
        secrets.add(secret);
    EXPECT_EQ("[****]", navixMaskSecrets("[p\"q/\xC3\xA9]"));
    EXPECT_EQ("****", navixMaskSecrets(R"(p\"q\/\u00E9)"));
    EXPECT_EQ("**** ****", navixMaskSecrets(R"(p\u0022q/\u00e9 \ud83d\ude00)"));
    // Overlapping or back-to-back matches such as "abcdefghi" and "abcdefdefghi" merge into one
    // "****"; "p\"q/" alone, only part of a secret, stays.
    EXPECT_EQ("p\"q/ **** **** **** ****",
              navixMaskSecrets("p\"q/ abcdefghi abcdefdefghi abcdef defghi"));
    // A one-character secret is masked even inside a word.
    EXPECT_EQ("a****b", navixMaskSecrets("aZb"));
    // The second argument adds secrets for this call only; an escaped digit inside the text still
    // matches.
    EXPECT_EQ("****!", navixMaskSecrets("t0k\\u0033n!", {"t0k3n", ""}));
    // A secret cut in two by the log's limit or the refusal limit.
    LogCapture capture;
    NAVIX_LOG(NAVIX_ERROR, "DllMain", "%s", (std::string(2035, 'y') + "abcdef").c_str());
    // 9 + 2035 = 2044 leaves room for only "abc" under the 2047 cap, and that surviving piece of
    // the secret shows as "***".
    EXPECT_EQ("DllMain][" + std::string(2035, 'y') + "***", capture.entries().at(0).message);
    // The refusal text is cut to 1000 bytes: 994 y's, then "***" in place of the secret's
    // surviving "abc", then the 3-byte mark.
    EXPECT_EQ(std::string(994, 'y') + "***" + "\xE2\x80\xA6",
              navixRefusalText(std::string(994, 'y') + "abcdef" + std::string(9, 'y')));
    // A secret two sets hold stays known until both let it go.
    {
        NavixSecretSet other;
        other.add("Z");
        secrets.remove("Z");
        EXPECT_EQ("****", navixMaskSecrets("Z"));
    }
    // Once other goes out of scope, no set holds "Z", so it shows unmasked.
    EXPECT_EQ("Z", navixMaskSecrets("Z"));
}
