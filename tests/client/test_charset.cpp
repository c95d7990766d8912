// UTF-8 <-> ANSI code page conversion and the choice of the code page.
#include <locale.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "Charset.h"
#include "ClientTestSupport.h"

using clienttest::EnvGuard;

namespace {

std::string fromUtf8(const std::string& src, const char* cp, int cap = 64, int* ret = nullptr) {
    char buf[64];
    memset(buf, 'X', sizeof(buf));
    int r = charsetConvertFromUTF8(src.data(), src.size(), buf, cap, cp);
    if (ret) *ret = r;
    return r >= 0 ? std::string(buf, r) : std::string("<none>");
}

// A refusal reads "<invalid at N>".
std::string toUtf8(const std::string& src, const char* cp, int cap = 64, int* ret = nullptr) {
    char buf[64];
    memset(buf, 'X', sizeof(buf));
    // Starts at 999, so a refusal that never set the offset would read "<invalid at 999>" rather
    // than a plausible position.
    size_t bad = 999;
    int r = charsetConvertToUTF8(src.data(), src.size(), buf, cap, cp, &bad);
    if (ret) *ret = r;
    if (r == CHARSET_INVALID_TEXT) return "<invalid at " + std::to_string(bad) + ">";
    return r >= 0 ? std::string(buf, r) : std::string("<none>");
}

// Selects the ANSI code page through the environment for one test.
struct LocaleEnv {
    // Members are built in declaration order (LC_ALL, LC_CTYPE, LANG) and destroyed in reverse. A
    // null value is handed to EnvGuard unchanged.
    EnvGuard all, ctype, lang;
    LocaleEnv(const char* lcAll, const char* lcCtype, const char* langV)
        : all("LC_ALL", lcAll), ctype("LC_CTYPE", lcCtype), lang("LANG", langV) {}
};

} // namespace

TEST(Charset, EuroSignOfCp1252BecomesThreeUtf8Bytes) {
    int r = 0;
    // The result counts bytes without the NUL: one source byte yields 3 here, and the reverse
    // direction yields 1.
    EXPECT_EQ("\xE2\x82\xAC", toUtf8("\x80", "CP1252", 64, &r));
    EXPECT_EQ(3, r);
    EXPECT_EQ("\x80", fromUtf8("\xE2\x82\xAC", "CP1252", 64, &r));
    EXPECT_EQ(1, r);
}

TEST(Charset, AccentedLettersRoundTrip) {
    EXPECT_EQ("caf\xE9", fromUtf8("caf\xC3\xA9", "CP1252"));
    EXPECT_EQ("caf\xC3\xA9", toUtf8("caf\xE9", "ISO-8859-1"));
    EXPECT_EQ("\xD6", fromUtf8("\xD0\xB6", "KOI8-R")); // Cyrillic zhe
}

TEST(Charset, CharacterMissingFromCodePageBecomesQuestionMark) {
    int r = 0;
    EXPECT_EQ("a?b", fromUtf8("a\xD0\xB6"
                              "b",
                              "CP1252", 64, &r));
    // The middle character takes two UTF-8 bytes but becomes a single "?", so "a?b" is 3 bytes.
    EXPECT_EQ(3, r);
    // A 3-byte and a 4-byte character give one "?" each, not one per byte.
    EXPECT_EQ("??", fromUtf8("\xE4\xB8\xAD\xF0\x9F\x98\x80", "ISO-8859-1"));
}

TEST(Charset, IllFormedUtf8BecomesReplacementCharacter) {
    // U+FFFD where the target has it, "?" where it does not.
    EXPECT_EQ("a\xEF\xBF\xBD"
              "b",
              fromUtf8("a\xFF"
                       "b",
                       "UTF-8"));
    EXPECT_EQ("a?b", fromUtf8("a\xFF"
                              "b",
                              "CP1252"));
    // A truncated sequence, an overlong form and an encoded surrogate.
    EXPECT_EQ("\xEF\xBF\xBDx", fromUtf8("\xE2\x82x", "UTF-8"));
    // A truncated sequence counts as one replacement, but each byte of the overlong form and of
    // the encoded surrogate is replaced on its own: 2 and 3 marks.
    EXPECT_EQ("??", fromUtf8("\xC0\xAF", "CP1252"));
    EXPECT_EQ("???", fromUtf8("\xED\xA0\x80", "CP1252"));
    EXPECT_EQ("a\xEF\xBF\xBD", fromUtf8("a\xC3", "UTF-8"));
}

// The application's text is refused at the first byte sequence its code page
// does not define, never sent with U+FFFD in its place.
TEST(Charset, TextIntoUtf8IsRefusedAtItsFirstUndefinedSequence) {
    // `expected` is either the converted text or the refusal offset, which is the byte index where
    // the first undefined sequence starts. For example, in "a\x81" under CP1252 the lone byte sits
    // at index 1. In the GBK rows the first two bytes form one character, so the refusal lands at
    // 2 with or without a following byte.
    const struct {
        const char *src, *cp, *expected;
    } rows[] = {
        {"caf\xE9", "UTF-8", "<invalid at 3>"},      {"\xFE", "UTF-8", "<invalid at 0>"},
        {"ok \xE2\x82x", "UTF-8", "<invalid at 3>"}, {"a\xC3", "UTF-8", "<invalid at 1>"},
        {"\xED\xA0\x80", "UTF-8", "<invalid at 0>"}, {"a\x81", "CP1252", "<invalid at 1>"},
        {"\xD6\xD0\x81", "GBK", "<invalid at 2>"},   {"\xD6\xD0\x81\x7F", "GBK", "<invalid at 2>"},
        {"\xD6\xD0", "GBK", "\xE4\xB8\xAD"},         {"caf\xC3\xA9", "UTF-8", "caf\xC3\xA9"},
    };
    // On failure, streams the source and code page so the failing row can be told apart.
    for (const auto& row : rows)
        EXPECT_EQ(row.expected, toUtf8(row.src, row.cp)) << row.src << " in " << row.cp;
}

// A NUL is a character: text is converted by its length, in both directions.
TEST(Charset, NulInsideTheTextIsConvertedWithTheRest) {
    // The lengths are explicit because the literals contain a NUL, and the `const char*`
    // constructor would stop there.
    const std::string utf8("a\0b\xC3\xA9", 5), latin1("a\0b\xE9", 4);
    EXPECT_EQ(latin1, fromUtf8(utf8, "ISO-8859-1"));
    EXPECT_EQ(utf8, toUtf8(latin1, "ISO-8859-1"));
    EXPECT_EQ(utf8, fromUtf8(utf8, "UTF-8"));
    EXPECT_EQ(utf8, toUtf8(utf8, "UTF-8"));
    // Four converted bytes plus the terminator need a capacity of 5. With 4 the call writes
    // nothing and returns a negative value.
    EXPECT_EQ("<none>", fromUtf8(utf8, "ISO-8859-1", 4)); // four bytes and the NUL need five
}

TEST(Charset, EmptySourceNeedsOneByte) {
    char buf[4] = {'X', 'X', 'X', 'X'};
    // With no room even for the terminator, the call is refused and the buffer keeps its 'X'.
    EXPECT_EQ(CHARSET_NO_ROOM, charsetConvertFromUTF8("", 0, buf, 0, "CP1252"));
    EXPECT_EQ('X', buf[0]);
    // Capacity 1 is just enough: the result is 0 and only the NUL is written.
    EXPECT_EQ(0, charsetConvertFromUTF8("", 0, buf, 1, "CP1252"));
    EXPECT_EQ('\0', buf[0]);
    buf[0] = 'X';
    EXPECT_EQ(0, charsetConvertToUTF8("", 0, buf, 1, "CP1252", nullptr));
    EXPECT_EQ('\0', buf[0]);
}

TEST(Charset, DestinationMustHoldTextAndTerminator) {
    char buf[8];
    memset(buf, 'X', sizeof(buf));
    EXPECT_EQ(CHARSET_NO_ROOM, charsetConvertFromUTF8("abcde", 5, buf, 5, "CP1252"));
    // A refused conversion leaves all eight bytes as they were, not a partly written prefix.
    EXPECT_EQ(0, memcmp(buf, "XXXXXXXX", 8)); // untouched
    EXPECT_EQ(CHARSET_NO_ROOM, charsetConvertToUTF8("abcde", 5, buf, 5, "CP1252", nullptr));
    EXPECT_EQ(0, memcmp(buf, "XXXXXXXX", 8));
    // Five bytes plus NUL fit into 6 exactly.
    EXPECT_EQ(5, charsetConvertFromUTF8("abcde", 5, buf, 6, "CP1252"));
    EXPECT_STREQ("abcde", buf);
    // The euro sign needs three bytes in UTF-8: four with the NUL.
    memset(buf, 'X', sizeof(buf));
    EXPECT_EQ(CHARSET_NO_ROOM, charsetConvertToUTF8("\x80", 1, buf, 3, "CP1252", nullptr));
    EXPECT_EQ('X', buf[0]);
    EXPECT_EQ(3, charsetConvertToUTF8("\x80", 1, buf, 4, "CP1252", nullptr));
}

TEST(Charset, NullArgumentsAndUnknownCodePageWriteNothing) {
    char buf[8];
    // The public wrappers report a null source or destination as CHARSET_NO_ROOM. An unknown
    // code-page name gives its own code, CHARSET_NO_CODE_PAGE.
    EXPECT_EQ(CHARSET_NO_ROOM, ConvertUTF82ANSI(nullptr, 1, buf, 8));
    EXPECT_EQ(CHARSET_NO_ROOM, ConvertUTF82ANSI("a", 1, nullptr, 8));
    EXPECT_EQ(CHARSET_NO_ROOM, ConvertANSI2UTF8(nullptr, 1, buf, 8, nullptr));
    EXPECT_EQ(CHARSET_NO_ROOM, ConvertANSI2UTF8("a", 1, nullptr, 8, nullptr));
    EXPECT_EQ(CHARSET_NO_CODE_PAGE, charsetConvertFromUTF8("a", 1, buf, 8, "NO-SUCH-CHARSET"));
    EXPECT_EQ(CHARSET_NO_CODE_PAGE, charsetConvertToUTF8("a", 1, buf, 8, "NO-SUCH", nullptr));
    EXPECT_EQ(CHARSET_NO_ROOM, ConvertUTF82ANSI("a", 1, buf, 0));
}

// The first non-empty variable wins, in the order LC_ALL, LC_CTYPE, LANG. The code page is the
// part after '.', cut at any '@' modifier.
TEST(Charset, ActiveCodePageFollowsLocaleVariablesInOrder) {
    {
        LocaleEnv env("de_DE.ISO-8859-1", "ru_RU.KOI8-R", "C.UTF-8");
        EXPECT_EQ("ISO-8859-1", charsetActiveAnsiName());
    }
    {
        LocaleEnv env(nullptr, "ru_RU.KOI8-R", "de_DE.ISO-8859-1");
        EXPECT_EQ("KOI8-R", charsetActiveAnsiName());
    }
    {
        LocaleEnv env("", "", "en_US.CP1252"); // empty values do not count
        EXPECT_EQ("CP1252", charsetActiveAnsiName());
    }
    {
        LocaleEnv env(nullptr, nullptr, "de_DE.ISO-8859-15@euro");
        EXPECT_EQ("ISO-8859-15", charsetActiveAnsiName());
    }
}

TEST(Charset, CAndPosixAndMissingLocaleMeanUtf8) {
    // "C", "POSIX" and either spelling of UTF-8 all select UTF-8.
    for (const char* name : {"C", "POSIX", "C.UTF-8", "en_US.utf8"}) {
        LocaleEnv env(name, nullptr, nullptr);
        EXPECT_EQ("UTF-8", charsetActiveAnsiName()) << name;
    }
    LocaleEnv none(nullptr, nullptr, nullptr);
    EXPECT_EQ("UTF-8", charsetActiveAnsiName());
}

TEST(Charset, UnsupportedLocaleNameFallsBackToUtf8) {
    LocaleEnv env("xx_XX.NO-SUCH-SET", nullptr, nullptr);
    EXPECT_EQ("UTF-8", charsetActiveAnsiName());
    char buf[8];
    // Under the UTF-8 fallback the bytes pass unchanged: 3 in, 3 out.
    EXPECT_EQ(3, ConvertUTF82ANSI("\xC3\xA9x", 3, buf, 8));
    EXPECT_STREQ("\xC3\xA9x", buf);
}

// The wrappers take no code-page argument. Switching LC_ALL between the two scopes switches the
// conversion, so the choice is not fixed at first use.
TEST(Charset, PublicConversionsUseTheEnvironmentsCodePage) {
    char buf[16];
    {
        LocaleEnv env("ru_RU.KOI8-R", nullptr, nullptr);
        ASSERT_EQ(1, ConvertUTF82ANSI("\xD0\xB6", 2, buf, sizeof(buf)));
        EXPECT_EQ('\xD6', buf[0]);
        ASSERT_EQ(2, ConvertANSI2UTF8("\xD6", 1, buf, sizeof(buf), nullptr));
        EXPECT_STREQ("\xD0\xB6", buf);
    }
    {
        LocaleEnv env("en_US.CP1252", nullptr, nullptr);
        ASSERT_EQ(3, ConvertANSI2UTF8("\x80", 1, buf, sizeof(buf), nullptr));
        EXPECT_STREQ("\xE2\x82\xAC", buf);
    }
}

TEST(Charset, ProcessLocaleIsLeftAlone) {
    std::string before = setlocale(LC_CTYPE, nullptr);
    LocaleEnv env("de_DE.ISO-8859-1", nullptr, nullptr);
    char buf[8];
    ConvertUTF82ANSI("a", 1, buf, 8);
    ConvertANSI2UTF8("a", 1, buf, 8, nullptr);
    // Converting must not leave the process's LC_CTYPE changed.
    EXPECT_EQ(before, setlocale(LC_CTYPE, nullptr));
}

TEST(Charset, LongTextIsConvertedWhole) {
    std::string src;
    for (int i = 0; i < 5000; ++i) {
        src += "\xE9";
    }
    // Each of the 5000 single-byte characters becomes two UTF-8 bytes: 10000 bytes plus a NUL.
    std::vector<char> buf(src.size() * 2 + 1);
    ASSERT_EQ((int)buf.size() - 1, charsetConvertToUTF8(src.data(), src.size(), buf.data(),
                                                        buf.size(), "CP1252", nullptr));
    std::vector<char> back(src.size() + 1);
    ASSERT_EQ((int)back.size() - 1, charsetConvertFromUTF8(buf.data(), buf.size() - 1, back.data(),
                                                           back.size(), "CP1252"));
    // `std::string(back.data())` stops at the first NUL, so this also checks that the terminator
    // sits right after the 5000th byte.
    EXPECT_EQ(src, std::string(back.data()));
}
