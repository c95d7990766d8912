// The client's diagnostic and its copy into a handle's record.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "DiagInfo.h"

static const char kPrefix[] = "VKL Service response: ";

// A record as a handle might hold it after earlier use: every byte dirty.
static DiagRecord dirtyRecord() {
    DiagRecord r;
    // Every byte is set to 'Q', so any byte that fillDiagRecordFrom fails to write shows up as
    // stray text in the string compares or as a non-NUL byte in tailIsNul.
    memset(&r, 'Q', sizeof(r));
    return r;
}

// Returns true only when each byte in [from, size) is NUL; when from is not below size the loop
// does not run and the result is true.
static bool tailIsNul(const char* field, size_t from, size_t size) {
    for (size_t i = from; i < size; i++) {
        if (field[i] != '\0') {
            return false;
        }
    }
    return true;
}

TEST(DiagInfo, DefaultIsSuccess) {
    DiagInfo d;
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.sqlstate, "00000");
    EXPECT_EQ(d.message, "VKL ODBC Success.");
}

TEST(DiagInfo, SetWithNullMessageKeepsTheEarlierMessage) {
    DiagInfo d;
    // A NULL message still updates code and sqlstate; only the message text is left as it was.
    d.set(3, "HY000", "VKL Service Response Time Out.");
    d.set(1, "01000", NULL);
    EXPECT_EQ(d.code, 1);
    EXPECT_EQ(d.sqlstate, "01000");
    EXPECT_EQ(d.message, "VKL Service Response Time Out.");

    d.set(-7, "HY000", "VKL ODBC System ERROR.");
    EXPECT_EQ(d.code, -7);
    EXPECT_EQ(d.message, "VKL ODBC System ERROR.");
}

TEST(DiagInfo, ServiceErrorPrefixesTheServiceText) {
    DiagInfo d;
    d.setServiceError("table not found");
    EXPECT_EQ(d.code, 4);
    EXPECT_EQ(d.sqlstate, "01000");
    EXPECT_EQ(d.message, std::string(kPrefix) + "table not found");

    // An empty service text leaves just the prefix.
    d.setServiceError("");
    EXPECT_EQ(d.message, kPrefix);

    d.set(3, "HY000", "kept");
    // Even with NULL text, setServiceError still sets code 4 and sqlstate "01000"; only the
    // message stays "kept".
    d.setServiceError(NULL);
    EXPECT_EQ(d.code, 4);
    EXPECT_EQ(d.sqlstate, "01000");
    EXPECT_EQ(d.message, "kept");
}

TEST(FillDiagRecord, CopiesAndPadsWithNul) {
    DiagInfo d;
    DiagRecord r = dirtyRecord();
    fillDiagRecordFrom(d, &r);
    EXPECT_EQ(r.nativeCode, 0);
    EXPECT_STREQ(r.sqlState, "00000");
    EXPECT_STREQ(r.message, "VKL ODBC Success.");
    // The 17 bytes of text are followed by NUL in every remaining byte of the field, none of the
    // 'Q' fill.
    EXPECT_TRUE(tailIsNul(r.message, strlen("VKL ODBC Success."), sizeof(r.message)));
    // A five-character state still ends in a terminator at index 5.
    EXPECT_EQ(r.sqlState[5], '\0');
}

// A service's text is cut to 1000 bytes, "…" included; the record's own cut
// (1024) is not reached.
TEST(FillDiagRecord, LongServiceErrorIsCutTo1000Bytes) {
    std::string service;
    for (int i = 0; i < 1100; i++) {
        service.push_back(static_cast<char>('a' + i % 26));
    }
    DiagInfo d;
    d.setServiceError(service.c_str());
    // The service part is 997 characters plus a 3-byte mark, 1000 bytes in all.
    ASSERT_EQ(d.message, std::string(kPrefix) + service.substr(0, 997) + "\xE2\x80\xA6");

    DiagRecord r = dirtyRecord();
    fillDiagRecordFrom(d, &r);
    EXPECT_EQ(r.nativeCode, 4);
    EXPECT_STREQ(r.sqlState, "01000");
    // The record holds the whole message uncut: 22 prefix bytes plus 1000 gives 1022, under the
    // record's 1024.
    EXPECT_EQ(d.message, r.message);
}

TEST(FillDiagRecord, SqlstateIsCutToFiveCharacters) {
    DiagInfo d;
    // "HY0001234" has nine characters; only "HY000" reaches sqlState.
    d.set(1, "HY0001234", "m");
    DiagRecord r = dirtyRecord();
    fillDiagRecordFrom(d, &r);
    EXPECT_STREQ(r.sqlState, "HY000");

    d.set(1, "42", "m");
    r = dirtyRecord();
    fillDiagRecordFrom(d, &r);
    EXPECT_STREQ(r.sqlState, "42");
    EXPECT_TRUE(tailIsNul(r.sqlState, 2, sizeof(r.sqlState)));
}

TEST(FillDiagRecord, MessageOfExactly1024CharactersFitsWhole) {
    DiagInfo d;
    d.set(2, "HY000", std::string(1024, 'm').c_str());
    DiagRecord r = dirtyRecord();
    fillDiagRecordFrom(d, &r);
    EXPECT_EQ(std::string(r.message), std::string(1024, 'm'));

    // A shorter message after a longer one leaves nothing of the old text.
    d.set(2, "HY000", "short");
    // r is reused without refilling, so the 'm' bytes left from the 1024-character copy must all
    // be overwritten.
    fillDiagRecordFrom(d, &r);
    EXPECT_STREQ(r.message, "short");
    EXPECT_TRUE(tailIsNul(r.message, 5, sizeof(r.message)));
}
