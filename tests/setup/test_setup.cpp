// The setup entry points and the data-source dialog, against a scripted
// dialog backend and the real installer library with private ini files.
//
// The installer caches value reads for 20 seconds whatever the file, so
// every row uses data-source names of its own.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <odbcinst.h>

#include "DialogBackend.h"
#include "LogCapture.h"
#include "Profile.h"
#include "TempDir.h"
#include "odbc.h"
#include "resource.h"

namespace {

// Set once by main to the private temporary directory before any test runs; both user.ini and
// odbcinst.ini are read from here, so helpers called earlier would build paths from an empty
// string.
std::string gDir;

// The same path main gives the installer through ODBCINI, so what the installer writes is what
// sectionLines and readFile see.
std::string userIni() {
    return gDir + "/user.ini";
}

// Lines "key=value" of a section of the user's odbc.ini, in file order;
// empty when the section is missing.
std::vector<std::string> sectionLines(const std::string& name) {
    // Blank lines are skipped and every other line inside the section is kept as written, so a
    // line beginning with ';' would be returned too; for "[a]\nX=1\n\n[b]\nY=2" and name "a" the
    // result is {"X=1"}.
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& line : readLines(userIni())) {
        // Each header switches collecting on or off: any other section ends the one being
        // gathered, and a later header with the same name starts gathering again, so a repeated
        // section gives the lines of both.
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + name + "]";
            continue;
        }
        if (inside && !line.empty()) lines.push_back(line);
    }
    return lines;
}

// Rewrites the whole file with the text added at its end; callers end the text with a blank line
// so the next section begins on a fresh line, and sections of earlier rows stay in the file.
void appendUserIni(const std::string& text) {
    writeFile(userIni(), readFile(userIni()) + text);
}

// An installer attribute list from "KEY=VALUE" pairs.
std::string attributes(const std::vector<std::string>& pairs) {
    std::string list;
    // Each pair is followed by a NUL and the list by one more, so {"A=1", "B=2"} gives
    // "A=1\0B=2\0\0" and an empty vector gives a single NUL; std::string keeps the inner NULs, so
    // c_str() points at the whole list.
    for (const std::string& p : pairs)
        list += p + '\0';
    return list + '\0';
}

// Reads at most 2047 characters of the control's text; the buffer holds the longest value any row
// here types or expects.
std::string text(HWND dialog, int id) {
    char buf[2048];
    GetDlgItemTextA(dialog, id, buf, sizeof(buf));
    return buf;
}

// Index of the chosen authentication mode; rows expect 0 for TOKEN and 1 for AKSK, and
// CB_GETCURSEL gives -1 when nothing is chosen.
int selection(HWND dialog) {
    return (int)SendDlgItemMessageA(dialog, IDC_LIST_AUTHMODE, CB_GETCURSEL, 0, 0);
}

// Plays the user: each step sees the open dialog and returns the next action.
class ScriptedBackend : public VornDialogBackend {
  public:
    // A step gets the open dialog, may read or change its controls, and returns the input the
    // dialog handles next.
    typedef std::function<VornDialogInput(HWND)> Step;

    // Set to false to make open report failure, as when no terminal is available; the call is
    // still counted.
    bool canOpen = true;
    std::vector<Step> steps;
    // Every box is recorded and answered with IDOK, so no message box ever waits for a user.
    std::vector<std::string> boxes; // "caption: text"
    // Counts calls to open whether or not they succeed, so tests can check that a refusal came
    // before any dialog was tried.
    int opened = 0;
    int focus = 0; // id of the control with the focus at the last step

    // Counts the attempt first and only then answers with canOpen.
    bool open(VornDialog&) override {
        opened++;
        return canOpen;
    }
    VornDialogInput nextInput(VornDialog& dialog) override {
        // Taken before the step runs, so after a refused OK it holds the control the dialog moved
        // the focus to; 0 when no control has the focus.
        focus = dialog.focus >= 0 ? dialog.controls[(size_t)dialog.focus].item->id : 0;
        // The handle handed to a step is the dialog's own address; each step runs once, in order.
        if (next_ < steps.size()) return steps[next_++](static_cast<HWND>(&dialog));
        return {VORN_INPUT_CLOSE, 0}; // a script that ran out closes the window
    }
    void close(VornDialog&) override {}
    // Records "caption: text" so rows can look for a substring of either part.
    int messageBox(VornDialog*, const char* text, const char* caption) override {
        boxes.push_back(std::string(caption) + ": " + text);
        return IDOK;
    }

  private:
    // Index of the next step; it starts again at 0 only when a fresh ScriptedBackend is assigned,
    // which each row does.
    size_t next_ = 0;
};

// A command input for the control id, as a click on that button.
VornDialogInput press(int id) {
    return {VORN_INPUT_COMMAND, id};
}

// Installs the scripted backend for each fixture test and removes it afterwards, so the plain TEST
// cases run with no backend set.
class Setup : public ::testing::Test {
  protected:
    void SetUp() override { vornSetDialogBackend(&backend); }
    void TearDown() override { vornSetDialogBackend(NULL); }
    // Rows reset it by assigning a new ScriptedBackend; the object itself stays, so the address
    // given to vornSetDialogBackend stays valid.
    ScriptedBackend backend;
};

// Reads the first record of the installer's error queue; when there is none the call does not
// succeed, the text is "" and the code stays 0, which rows compare with 0 to mean no error.
std::string installerErrorText(DWORD* code) {
    char message[512] = "";
    WORD length = 0;
    *code = 0;
    // One byte less than the buffer is offered, and the buffer starts empty, so the text is always
    // terminated.
    if (SQLInstallerError(1, code, message, sizeof(message) - 1, &length) != SQL_SUCCESS) {
        return "";
    }
    return message;
}

// --- dsnFromAttributes ------------------------------------------------------

TEST(DsnFromAttributes, TakesTheLastDsnPair) {
    // Each row pairs an attribute list with the name expected back; "" means no name was found.
    struct Row {
        const char* what;
        std::string list;
        std::string dsn;
    } rows[] = {
        {"one pair", attributes({"DSN=sales"}), "sales"},
        {"any case", attributes({"dsn=sales"}), "sales"},
        {"second DSN wins", attributes({"DSN=first", "HOST=h", "Dsn=second"}), "second"},
        {"first pair without = ends the scan", attributes({"NOEQUALS", "DSN=sales"}), ""},
        {"a later pair without = ends it too", attributes({"DSN=a", "BROKEN", "DSN=b"}), "a"},
        {"other keys only", attributes({"DSNX=a", "XDSN=b"}), ""},
        {"empty value", attributes({"DSN="}), ""},
        {"300 characters cut to 255", attributes({"DSN=" + std::string(300, 'n')}),
         std::string(255, 'n')},
        {"empty list", std::string(2, '\0'), ""},
    };
    // The buffer is zeroed per row so a call that writes nothing reads back as ""; the
    // 300-character row expects 255 characters back, so at most that many plus the terminator are
    // written.
    for (const Row& row : rows) {
        char dsn[DSN_NAME_SIZE];
        memset(dsn, 0, sizeof(dsn));
        dsnFromAttributes(row.list.c_str(), dsn);
        EXPECT_EQ(row.dsn, dsn) << row.what;
    }
}

// --- getConfsFromIni ----------------------------------------------------------

TEST_F(Setup, GetConfsFromIniFillsTheDialog) {
    // 300 characters, longer than a value the dialog can show and write back whole.
    const std::string longValue(300, 'v');
    // fields maps a control id to its expected text, with "@" standing for the row's own name;
    // selection is the expected auth mode index and extra the expected extra text.
    struct Row {
        const char* what;
        std::string section; // lines of the section "[<name>]" in odbc.ini
        std::vector<std::string> attrs;
        std::map<int, std::string> fields;
        int selection;
        std::string extra;
        std::string box; // part of the message box shown on opening, "" for none
    } rows[] = {
        {"AUTHMODE 1 selects AKSK", "AUTHMODE=1\n", {}, {}, 1, "", ""},
        {"AUTHMODE 0 selects TOKEN", "AUTHMODE=0\n", {}, {}, 0, "", ""},
        {"AUTHMODE abc selects TOKEN", "AUTHMODE=abc\n", {}, {}, 0, "", ""},
        {"no AUTHMODE leaves AKSK", "HOST=h\n", {}, {{IDC_EDIT_HOST, "h"}}, 1, "", ""},
        {"fields from the section, the name field from its DSN key",
         "DSN=other\nHOST=h\nREGION=r\nDATABASE=d\nPROJECTID=p\nQUEUENAME=q\nACCOUNT=a\n"
         "USER=u\nPASSWORD=pw\nAK=ak\nSK=sk\n",
         {},
         {{IDC_EDIT_DSN, "other"},
          {IDC_EDIT_HOST, "h"},
          {IDC_EDIT_REGION, "r"},
          {IDC_EDIT_DATABASE, "d"},
          {IDC_EDIT_PROJECTID, "p"},
          {IDC_EDIT_QUEUENAME, "q"},
          {IDC_EDIT_ACCOUNT, "a"},
          {IDC_EDIT_USER, "u"},
          {IDC_EDIT_PASSWORD, "pw"},
          {IDC_EDIT_AK, "ak"},
          {IDC_EDIT_SK, "sk"}},
         1,
         "",
         ""},
        {"extra keys first in their order, then the section's others; Driver is the "
         "installer's",
         "Driver=VKL\nvkl.a=1\nJOBTIMEOUT=60\nPORT=443\nPROXYHOST=px\nCHARSET=UTF-8\n",
         {},
         {},
         1,
         "PROXYHOST=px;CHARSET=UTF-8;JOBTIMEOUT=60;vkl.a=1;PORT=443;",
         ""},
        {"the attribute list goes over the section",
         "HOST=h1\nPORT=1\nAUTHMODE=1\n",
         {"DRIVER=VKL", "HOST=h2", "AUTHMODE=0", "PORT=2", "SVCNAME=VKL", "CHARSET=UTF-8"},
         {{IDC_EDIT_HOST, "h2"}},
         0,
         "PORT=2;SVCNAME=VKL;CHARSET=UTF-8;",
         ""},
        {"a data source not written yet shows the name it is added as",
         "",
         {"REGION=r"},
         {{IDC_EDIT_DSN, "@"}, {IDC_EDIT_REGION, "r"}},
         1,
         "",
         ""},
        {"no name: a new data source, filled from the attributes",
         "",
         std::vector<std::string>{"DSN=", "REGION=r"},
         {{IDC_EDIT_DSN, ""}, {IDC_EDIT_REGION, "r"}},
         1,
         "",
         ""},
        {"values that cannot come back whole are kept, and said so",
         "HOST=" + longValue + "\nPORT=" + longValue + "\nvkl.x=a;b\nvkl.y=a=b\nvkl.z=ok\n",
         {},
         {{IDC_EDIT_HOST, ""}},
         1,
         "vkl.z=ok;",
         "kept as they are and can be changed only in odbc.ini: HOST, PORT, vkl.x, vkl.y"},
        {"a pair without a key is left out, and named as it was written",
         "",
         {"=orphan", "REGION=r"},
         {{IDC_EDIT_REGION, "r"}},
         1,
         "",
         "=orphan"},
    };
    // Each row gets its own name, ini1, ini2 and so on, as the file header requires.
    int n = 0;
    for (Row& row : rows) {
        std::string name = "ini" + std::to_string(++n);
        // A section is written only when the row has lines; rows without one check a data source
        // that is not in the file yet.
        if (!row.section.empty()) appendUserIni("[" + name + "]\n" + row.section + "\n");
        std::vector<std::string> attrs = row.attrs;
        // A leading "DSN=" in a row means no name: it is dropped, so that row's list has no DSN
        // pair; any other row gets "DSN=<name>" put first, as the "REGION=r" row becomes
        // {"DSN=ini8", "REGION=r"}.
        if (attrs.empty() || attrs[0] != "DSN=") {
            attrs.insert(attrs.begin(), "DSN=" + name);
        } else {
            attrs.erase(attrs.begin());
        }
        // Only the controls a row names are read, so other fields go unchecked.
        std::map<int, std::string> seen;
        // Starts at -2, which CB_GETCURSEL never returns, so a step that never ran shows up as a
        // mismatch.
        int seenSelection = -2;
        std::string seenExtra;
        // A fresh backend per row resets steps, boxes and the step index.
        backend = ScriptedBackend();
        // The step captures locals by reference; it runs inside ConfigDSN below, while they are
        // still alive.
        backend.steps.push_back([&](HWND d) {
            for (const auto& f : row.fields) {
                std::string t = text(d, f.first);
                // A field showing the generated name is stored as "@", so rows can expect the name
                // without knowing it.
                seen[f.first] = t == name ? "@" : t;
            }
            seenSelection = selection(d);
            seenExtra = text(d, IDC_EDIT_EXTRA);
            // Cancel ends the dialog without writing, which is why ConfigDSN is expected to return
            // FALSE.
            return press(IDC_BUTTON_CANCEL);
        });
        std::string list = attributes(attrs);
        EXPECT_FALSE(ConfigDSN(NULL, ODBC_CONFIG_DSN, "VKL", list.c_str())) << row.what;
        EXPECT_EQ(row.fields, seen) << row.what;
        EXPECT_EQ(row.selection, seenSelection) << row.what;
        EXPECT_EQ(row.extra, seenExtra) << row.what;
        // With a box expected, exactly one must appear and it must hold the row's text.
        if (row.box.empty()) {
            EXPECT_TRUE(backend.boxes.empty()) << row.what;
        } else {
            ASSERT_EQ(1u, backend.boxes.size()) << row.what;
            EXPECT_NE(std::string::npos, backend.boxes[0].find(row.box))
                << row.what << ": " << backend.boxes[0];
        }
    }
}

// Keys must come out in section order within the bound, and what does not fit must be named in a
// box.
TEST_F(Setup, GetConfsFromIniKeepsTheExtraTextWithinItsBounds) {
    // 25 keys of 250 characters each: neither 20 pieces nor 1284 characters
    // hold them all.
    std::string section;
    // Keys K0 to K24 use the letters a to y, one per key, so each key's value can be told apart.
    for (int i = 0; i < 25; i++) {
        section += "K" + std::to_string(i) + "=" + std::string(250, 'a' + i % 26) + "\n";
    }
    appendUserIni("[bounds1]\n" + section + "\n");
    std::string extra;
    backend.steps.push_back([&](HWND d) {
        extra = text(d, IDC_EDIT_EXTRA);
        return press(IDC_BUTTON_CANCEL);
    });
    std::string list = attributes({"DSN=bounds1"});
    ConfigDSN(NULL, ODBC_CONFIG_DSN, "VKL", list.c_str());
    EXPECT_LE(extra.size(), (size_t)DSN_EXTRA_TEXT_MAX);
    // find returning 0 means the text starts with the whole of K0's pair followed by K1; with 254
    // bytes per piece for K0 to K9, only about five pieces fit in 1284, so only the start and the
    // named last key are checked.
    EXPECT_EQ(0u, extra.find("K0=" + std::string(250, 'a') + ";K1="));
    ASSERT_EQ(1u, backend.boxes.size());
    EXPECT_NE(std::string::npos, backend.boxes[0].find("K24"));
}

// --- getConfsFromDlg ------------------------------------------------------------

TEST_F(Setup, GetConfsFromDlgWritesWhatTheDialogShows) {
    // The fields written empty when left blank, in the order they are written.
    const std::string blankFields =
        "REGION=|DATABASE=|PROJECTID=|QUEUENAME=|ACCOUNT=|USER=|PASSWORD=|AK=|SK=";
    // As saved: keys the dialog cannot show (too long, holding "=" or ";") last.
    const std::string same = "Driver=VKL Test\nDSN=@\nREGION=r\nDATABASE=d\nPROJECTID=p\n"
                             "QUEUENAME=q\nACCOUNT=a\nUSER=u\nPASSWORD=pw\nAK=ak\nSK=sk\n"
                             "AUTHMODE=2\nvkl.a=1\nHOST=" +
                             std::string(256, 'h') + "\nPROXYHOST=a=b\nSSLCA=/etc/vkl/ca;2024.pem";
    // A PORT of 300 digits: the row using it expects the write refused and the section left as it
    // was.
    const std::string tooLong = "Driver=VKL Test\nDSN=@\nPORT=" + std::string(300, '1');
    // Rows from "HOST" on set no name, so the dialog keeps the name from the attributes; refused
    // rows expect the section unchanged, which is empty unless the row wrote one.
    struct Row {
        const char* what;
        std::string section;              // existing section of the same name
        std::map<int, std::string> edits; // typed into the dialog; "@" is the name
        int selection;                    // -1: left as it is
        bool written;
        std::string box;   // message box, "" for none
        std::string lines; // the section afterwards, "|" between lines
    } rows[] = {
        {"every field is written, empty ones empty; AUTHMODE from the list",
         "",
         {{IDC_EDIT_DSN, "@"}, {IDC_EDIT_HOST, "h"}},
         0,
         true,
         "",
         "Driver=VKL Test|DSN=@|HOST=h|" + blankFields + "|AUTHMODE=0"},
        {"no name: nothing written",
         "",
         {{IDC_EDIT_DSN, ""}, {IDC_EDIT_HOST, "h"}},
         -1,
         false,
         "VKL ODBC Congifuration: Missing the Data Source Name",
         ""},
        {"empty pieces give nothing; no = gives an empty value",
         "",
         {{IDC_EDIT_DSN, "@"}, {IDC_EDIT_EXTRA, ";;A=1;;C"}},
         -1,
         true,
         "",
         "Driver=VKL Test|DSN=@|HOST=|" + blankFields + "|AUTHMODE=1|A=1|C="},
        {"a second = is refused",
         "",
         {{IDC_EDIT_DSN, "@"}, {IDC_EDIT_EXTRA, "SSLCA=/p/a=b.pem"}},
         -1,
         false,
         "value of SSLCA in the extra configuration holds a second \"=\"",
         ""},
        {"a blank key is refused",
         "",
         {{IDC_EDIT_DSN, "@"}, {IDC_EDIT_EXTRA, " =evil"}},
         -1,
         false,
         "has no key:  =evil",
         ""},
        {"a piece without a key is refused",
         "",
         {{IDC_EDIT_DSN, "@"}, {IDC_EDIT_EXTRA, "A=1;=z"}},
         -1,
         false,
         "has no key: =z",
         ""},
        {"a key taken out of the extra text is gone (the section is written whole)",
         "PORT=1\nvkl.a=2\n",
         {{IDC_EDIT_DSN, "@"}, {IDC_EDIT_EXTRA, "vkl.a=2;"}},
         -1,
         true,
         "",
         "Driver=VKL Test|DSN=@|HOST=|" + blankFields + "|AUTHMODE=1|vkl.a=2"},
        {"21 pieces are refused",
         "",
         {{IDC_EDIT_DSN, "@"},
          {IDC_EDIT_EXTRA, "a=1;b=1;c=1;d=1;e=1;f=1;g=1;h=1;i=1;j=1;k=1;l=1;m=1;n=1;o=1;p=1;"
                           "q=1;r=1;s=1;t=1;u=1;"}},
         -1,
         false,
         "more than 20 keys",
         ""},
        {"a key over 64 characters is refused",
         "",
         {{IDC_EDIT_DSN, "@"}, {IDC_EDIT_EXTRA, std::string(65, 'k') + "=1;"}},
         -1,
         false,
         "longer than 64",
         ""},
        {"a value over 256 characters is refused",
         "",
         {{IDC_EDIT_DSN, "@"}, {IDC_EDIT_EXTRA, "k=" + std::string(257, 'v') + ";"}},
         -1,
         false,
         "longer than 256",
         ""},
        {"values of 64 and 256 characters fit",
         "",
         {{IDC_EDIT_DSN, "@"},
          {IDC_EDIT_EXTRA, std::string(64, 'k') + "=" + std::string(256, 'v')}},
         -1,
         true,
         "",
         "Driver=VKL Test|DSN=@|HOST=|" + blankFields + "|AUTHMODE=1|" + std::string(64, 'k') +
             "=" + std::string(256, 'v')},
        {"HOST", "", {{IDC_EDIT_EXTRA, "host=evil;A=1"}}, -1, false, "field of its own: host=evil"},
        {"AUTHMODE", "", {{IDC_EDIT_EXTRA, "AuthMode=0"}}, -1, false, "list: AuthMode=0"},
        {"DRIVER", "", {{IDC_EDIT_EXTRA, "driver=/tmp/evil.so"}}, -1, false, "driver=/tmp/evil"},
        {"DSN", "", {{IDC_EDIT_EXTRA, "dsn=OTHER"}}, -1, false, "of its own: dsn=OTHER"},
        {"a key twice", "", {{IDC_EDIT_EXTRA, "PORT=1;A=1;port=2"}}, -1, false, "twice: port=2"},
        {"a kept key", same, {{IDC_EDIT_EXTRA, "SSLCA=x"}}, -1, false, "SSLCA in the", same},
        {"a kept field", same, {{IDC_EDIT_HOST, "h"}}, -1, false, "HOST is kept as", same},
        {"no change", same, {}, -1, true, "only in odbc.ini: HOST, PROXYHOST, SSLCA", same},
        {"too long", tooLong, {}, -1, false, "PORT cannot be written back: it is longer", tooLong},
    };
    int n = 0;
    for (Row& row : rows) {
        std::string name = "dlg" + std::to_string(++n);
        // Replaces every "@" with the row's name, so "DSN=@" becomes "DSN=dlg3" in the third row.
        auto named = [&](std::string t) { // "@" is the name
            for (size_t at; (at = t.find('@')) != std::string::npos;)
                t.replace(at, 1, name);
            return t;
        };
        if (!row.section.empty()) appendUserIni("[" + name + "]\n" + named(row.section) + "\n");
        backend = ScriptedBackend();
        // Types each edit, sets the list only when asked, then presses OK; a refused OK leaves the
        // dialog open and the exhausted script closes it.
        backend.steps.push_back([&](HWND d) {
            for (const auto& e : row.edits) {
                SetDlgItemTextA(d, e.first, e.second == "@" ? name.c_str() : e.second.c_str());
            }
            // CB_SETCURSEL only for rows that set one; -1 leaves the choice the dialog opened
            // with.
            if (row.selection >= 0) {
                SendDlgItemMessageA(d, IDC_LIST_AUTHMODE, CB_SETCURSEL, (WPARAM)row.selection, 0);
            }
            return press(IDC_BUTTON_OK);
        });
        // A refusal keeps the dialog open; the script then closes it.
        std::string list = attributes({"DSN=" + name});
        // ODBC_ADD_DSN with the name in the attributes, so the dialog opens with the name already
        // filled in.
        BOOL ok = ConfigDSN(NULL, ODBC_ADD_DSN, "VKL Test", list.c_str());
        // Compared with TRUE exactly, so any other nonzero result counts as not written.
        EXPECT_EQ(row.written, ok == TRUE) << row.what;
        std::string lines;
        // The section's lines joined with "|" to compare with the row's single string.
        for (const std::string& l : sectionLines(name))
            lines += (lines.empty() ? "" : "|") + l;
        std::string expected = named(row.lines);
        // Newlines of the sections given as strings become "|", so "same" and "tooLong" compare
        // with the joined lines.
        std::replace(expected.begin(), expected.end(), '\n', '|');
        EXPECT_EQ(expected, lines) << row.what;
        if (row.box.empty()) {
            EXPECT_TRUE(backend.boxes.empty()) << row.what;
        } else { // the last box: a box on opening may come first
            // An empty box list gives "", so a missing box fails the find rather than the
            // indexing.
            const std::string last = backend.boxes.empty() ? "" : backend.boxes.back();
            EXPECT_NE(std::string::npos, last.find(row.box)) << row.what << ": " << last;
        }
    }
}

// Changing the name in the dialog writes a second section and leaves the first as it was.
TEST_F(Setup, ANewNameWritesANewDataSourceAndLeavesTheOldOne) {
    appendUserIni("[rename1]\nDSN=rename1\nHOST=old\n\n");
    backend.steps.push_back([](HWND d) {
        SetDlgItemTextA(d, IDC_EDIT_DSN, "rename2");
        SetDlgItemTextA(d, IDC_EDIT_HOST, "new");
        return press(IDC_BUTTON_OK);
    });
    std::string list = attributes({"DSN=rename1"});
    EXPECT_TRUE(ConfigDSN(NULL, ODBC_CONFIG_DSN, "VKL Test", list.c_str()));
    // The old section keeps exactly the two lines it was given.
    EXPECT_EQ((std::vector<std::string>{"DSN=rename1", "HOST=old"}), sectionLines("rename1"));
    std::vector<std::string> renamed = sectionLines("rename2");
    // Index 2 is HOST because a written section starts with Driver and then DSN, as the first row
    // of the previous test also expects.
    ASSERT_GE(renamed.size(), 3u);
    EXPECT_EQ("HOST=new", renamed[2]);
}

// --- ConfigDSN and ConfigDriver ---------------------------------------------------

TEST_F(Setup, ConfigDsnEndsAsTheUserEndsTheDialog) {
    // The rows differ only in how the script ends the dialog and in the driver name passed.
    struct Row {
        const char* what;
        std::vector<ScriptedBackend::Step> steps;
        const char* driver;
        BOOL result;
        std::vector<std::string> boxes;
        std::string driverLine; // the section's Driver line when written
    } rows[] = {
        {"OK",
         {[](HWND) { return press(IDC_BUTTON_OK); }},
         "VKL Test",
         TRUE,
         {},
         "Driver=VKL Test"},
        {"Cancel", {[](HWND) { return press(IDC_BUTTON_CANCEL); }}, "VKL Test", FALSE, {}, ""},
        {"close box",
         {[](HWND) {
             // The window's close input, which ends like Cancel and writes nothing.
             return VornDialogInput{VORN_INPUT_CLOSE, 0};
         }},
         "VKL Test",
         FALSE,
         {},
         ""},
        {"Escape does nothing",
         {[](HWND) { return press(IDCANCEL); }, [](HWND) { return press(IDC_BUTTON_OK); }},
         "VKL Test",
         TRUE,
         {},
         "Driver=VKL Test"},
        {"no driver name: said so, then the driver of the dialog",
         {[](HWND) { return press(IDC_BUTTON_OK); }},
         NULL,
         TRUE,
         {"VKL odbc driver: No driver name"},
         "Driver=Orvelo Cloud VKL Driver"},
    };
    // Each row gets its own name, since written sections stay in the file.
    int n = 0;
    for (Row& row : rows) {
        std::string name = "end" + std::to_string(++n);
        backend = ScriptedBackend();
        backend.steps = row.steps;
        std::string list = attributes({"DSN=" + name});
        EXPECT_EQ(row.result, ConfigDSN(NULL, ODBC_ADD_DSN, row.driver, list.c_str())) << row.what;
        EXPECT_EQ(row.boxes, backend.boxes) << row.what;
        std::vector<std::string> lines = sectionLines(name);
        // A written section starts with its Driver line, so the first line shows which driver was
        // stored; an empty section gives "".
        EXPECT_EQ(row.driverLine, lines.empty() ? "" : lines[0]) << row.what;
    }
}

// ConfigDSN logs the first attribute pair, with no secret in it.
TEST_F(Setup, ConfigDsnLogsNoSecretOfItsAttributes) {
    // logged is the exact text expected once; secret is any part of the value that must not appear
    // at all.
    const struct {
        const char* pair;
        const char* logged;
        const char* secret; // or nullptr
    } rows[] = {
        {"PASSWORD=hunter2", "Attributes = PASSWORD=****", "hunter2"},
        {"pwd=se;cret", "Attributes = pwd=****", "cret"},
        {"SK={a;b}", "Attributes = SK=****", "a;b"},
        {"AK=MYACCESSKEY", "Attributes = AK=****", "MYACCESSKEY"},
        {"DSN=mask1", "Attributes = DSN=mask1", nullptr},
    };
    // The secret pair comes first and "DSN=mask1" second, so the first pair logged is the one
    // under test; the name is shared because Cancel writes nothing.
    for (const auto& r : rows) {
        backend = ScriptedBackend();
        backend.steps = {[](HWND) { return press(IDC_BUTTON_CANCEL); }};
        // Declared inside the loop, so each row starts its own capture.
        LogCapture log;
        std::string list = attributes({r.pair, "DSN=mask1"});
        EXPECT_FALSE(ConfigDSN(NULL, ODBC_ADD_DSN, "VKL Test", list.c_str())) << r.pair;
        EXPECT_EQ(1u, log.count(r.logged)) << r.pair;
        if (r.secret != nullptr) {
            EXPECT_EQ(0u, log.count(r.secret)) << r.pair;
        }
    }
}

// When the dialog cannot open, ConfigDSN must fail with a request-failed error that mentions a
// terminal and leave the file untouched.
TEST_F(Setup, ConfigDsnWithoutATerminalFailsAtOnceAndWritesNothing) {
    backend.canOpen = false;
    std::string list = attributes({"DSN=noterm1", "HOST=h"});
    EXPECT_FALSE(ConfigDSN(NULL, ODBC_ADD_DSN, "VKL Test", list.c_str()));
    DWORD code = 0;
    std::string message = installerErrorText(&code);
    EXPECT_EQ((DWORD)ODBC_ERROR_REQUEST_FAILED, code);
    EXPECT_NE(std::string::npos, message.find("terminal")) << message;
    EXPECT_TRUE(sectionLines("noterm1").empty());
    // open was tried exactly once and not again.
    EXPECT_EQ(1, backend.opened);
}

// The file is read after adding section [a], so every refusal below must leave it byte for byte
// the same.
TEST_F(Setup, TextTheInstallerCannotStoreIsRefused) {
    appendUserIni("[a]\nDriver=VKL\n\n");
    const std::string before = readFile(userIni());
    std::string e17;
    // 17 two-byte sequences make 34 bytes, over the 32-byte limit for a name although only 17
    // characters long.
    for (int i = 0; i < 17; i++)
        e17 += "\xC3\xA9"; // 34 bytes
    // Names are refused with the invalid-DSN code, keys and values with the invalid-keyword-value
    // code.
    const DWORD name = ODBC_ERROR_INVALID_DSN, value = ODBC_ERROR_INVALID_KEYWORD_VALUE;
    const struct {
        std::string key, value;
        int control; // where the text is typed: its value, or "key=value" in the extra text
        DWORD code;
        std::string said;
    } rows[] = {
        {"DSN", "a]b", IDC_EDIT_DSN, name,
         "\"a]b\" cannot be stored: the installer takes 1 to 32 bytes"},
        {"DSN", std::string(33, 'n'), IDC_EDIT_DSN, name, "cannot be stored"},
        {"DSN", "a;b", IDC_EDIT_DSN, name, "\"a;b\" cannot be stored"},
        {"DSN", " lead", IDC_EDIT_DSN, name, "\" lead\" cannot be stored"},
        {"DSN", "trail ", IDC_EDIT_DSN, name, "\"trail \" cannot be stored"},
        {"DSN", "a\nb", IDC_EDIT_DSN, name, "\"a\\nb\" cannot be stored"},
        {"DSN", e17, IDC_EDIT_DSN, name, "1 to 32 bytes"},
        {"HOST", "h1\n[evil]\nDriver=/tmp/evil.so", IDC_EDIT_HOST, value, "value of HOST"},
        {"PASSWORD", "  pw  ", IDC_EDIT_PASSWORD, value, "value of PASSWORD cannot be stored"},
        {"X\x7f", "1", IDC_EDIT_EXTRA, value, "key \"X\\x7F\" cannot be stored"},
        {"K", " v", IDC_EDIT_EXTRA, value, "value of K cannot be stored"},
        {"[evil]", "1", IDC_EDIT_EXTRA, value, "key \"[evil]\" cannot be stored: it begins"},
    };
    // Each row is refused twice: first from the attribute list with no dialog, then as typed into
    // the dialog.
    for (const auto& row : rows) {
        const std::string pair = row.key + "=" + row.value;
        backend = ScriptedBackend();
        // ODBC_REMOVE_DSN is tried only for name rows, as removal reads no values.
        for (WORD request : {ODBC_ADD_DSN, ODBC_REMOVE_DSN}) {            // named by the attributes
            if (request == ODBC_REMOVE_DSN && row.code != name) continue; // values go unread
            std::string list = attributes({"DSN=refused1", pair});
            EXPECT_FALSE(ConfigDSN(NULL, request, "VKL", list.c_str())) << pair;
            DWORD code = 0;
            EXPECT_NE(std::string::npos, installerErrorText(&code).find(row.said)) << pair;
            EXPECT_EQ(row.code, code) << pair;
        }
        // Refusals from the attribute list come before any attempt to open the dialog.
        EXPECT_EQ(0, backend.opened) << pair;
        // A row for the extra text types the whole "key=value" pair; other rows type only the
        // value into their field.
        backend.steps.push_back([&](HWND d) { // typed into the dialog
            SetDlgItemTextA(d, row.control,
                            (row.control == IDC_EDIT_EXTRA ? pair : row.value).c_str());
            return press(IDC_BUTTON_OK);
        });
        std::string list = attributes({"DSN=refused1"});
        // FALSE because the refused OK keeps the dialog open and the script, now out of steps,
        // closes it.
        EXPECT_FALSE(ConfigDSN(NULL, ODBC_ADD_DSN, "VKL", list.c_str())) << pair;
        ASSERT_EQ(1u, backend.boxes.size()) << pair;
        EXPECT_NE(std::string::npos, backend.boxes[0].find(row.said)) << backend.boxes[0];
        // The dialog stays open with the focus on the control holding the text that was refused.
        EXPECT_EQ(row.control, backend.focus) << pair; // still open, on the text
        EXPECT_EQ(before, readFile(userIni())) << pair;
    }
}

// Removal needs no dialog: the section goes and open is never called.
TEST_F(Setup, ConfigDsnRemovesADataSource) {
    appendUserIni("[remove1]\nDriver=VKL\nHOST=h\n\n");
    std::string list = attributes({"DSN=remove1"});
    EXPECT_TRUE(ConfigDSN(NULL, ODBC_REMOVE_DSN, "VKL", list.c_str()));
    EXPECT_TRUE(sectionLines("remove1").empty());
    EXPECT_EQ(0, backend.opened);
}

// Install and remove succeed, and install shows a box; configuring a driver fails with an
// invalid-request-type error.
TEST_F(Setup, ConfigDriverAnswersByRequest) {
    struct Row {
        WORD request;
        BOOL result;
        std::vector<std::string> boxes;
        DWORD error;
    } rows[] = {
        {ODBC_INSTALL_DRIVER, TRUE, {"Vorn odbc driver: Install OBDC driver...."}, 0},
        {ODBC_REMOVE_DRIVER, TRUE, {}, 0},
        {ODBC_CONFIG_DRIVER,
         FALSE,
         {"Vorn odbc driver: Other in OBDC driver...."},
         ODBC_ERROR_INVALID_REQUEST_TYPE},
    };
    for (const Row& row : rows) {
        backend = ScriptedBackend();
        SQLSetConfigMode(ODBC_USER_DSN); // clears the installer's error record
        // The message is filled with 'x' and the length set to 99, so the checks below prove
        // ConfigDriver clears both for every request.
        char message[16];
        memset(message, 'x', sizeof(message));
        WORD length = 99;
        EXPECT_EQ(row.result,
                  ConfigDriver(NULL, row.request, "VKL", "", message, sizeof(message), &length))
            << row.request;
        EXPECT_EQ('\0', message[0]);
        EXPECT_EQ(0, length);
        EXPECT_EQ(row.boxes, backend.boxes) << row.request;
        DWORD code = 0;
        // Only the code matters here; 0 means the call left no error record.
        installerErrorText(&code);
        EXPECT_EQ(row.error, code) << row.request;
    }
}

// Every installer write passes one gate: text that an ini file cannot keep
// never reaches the installer, and the caller reads why (paths shown).
TEST(InstallerGate, EveryWriteRefusesWhatAnIniFileCannotKeep) {
    // 257 characters, one past the 256-byte limit the messages name.
    const std::string v257(257, 'v');
    const DWORD dsn = ODBC_ERROR_INVALID_DSN, key = ODBC_ERROR_INVALID_KEYWORD_VALUE,
                name = ODBC_ERROR_INVALID_NAME;
    // A section that exists, so refusals of key and value cannot come from a missing section.
    appendUserIni("[gate1]\nK=v\n\n");
    DWORD count = 0;
    auto write = [](const char* section, const std::string& k, const std::string& v) {
        return vornWritePrivateProfileString(section, k.c_str(), v.c_str(), "ODBC.INI");
    };
    // Builds the attribute list from the pairs given; count receives the count the installer
    // reports.
    auto install = [&](auto... pairs) {
        return vornInstallDriverEx(attributes({pairs...}).c_str(), NULL, NULL, 0, NULL,
                                   ODBC_INSTALL_COMPLETE, &count);
    };
    auto configure = [](auto... pairs) {
        return vornConfigDataSource(NULL, ODBC_ADD_DSN, "VKL", attributes({pairs...}).c_str());
    };
    const struct {
        std::function<BOOL()> write;
        DWORD code;
        std::string said;
    } rows[] = {
        {[&] { return write("a\nb", "K", "v"); }, dsn,
         "The section name \"a\\nb\" cannot be stored: it holds a control character"},
        {[&] { return write("gate1", "#K", "v"); }, key, "key \"#K\" cannot be stored: it begins"},
        {[&] { return write("gate1", v257, "v"); }, key, "cannot be stored: it is longer than 256"},
        {[&] { return write("gate1", "SK", v257); }, key,
         "The value of SK cannot be stored: it is longer than 256 bytes."},
        {[] { return vornWriteDSNToIni("gate1 ", "VKL"); }, dsn, "section name \"gate1 \""},
        {[] { return vornWriteDSNToIni("gate1", "VKL\r"); }, name, "value of Driver cannot"},
        {[] { return vornRemoveDSNFromIni("\tgate1"); }, dsn, "section name \"\\tgate1\""},
        {[&] { return install("VKL", "Driver=/x/nl\n[evil]"); }, key,
         "The value of Driver \"/x/nl\\n[evil]\" cannot be stored"},
        {[&] { return install("VKL", "Driver=/x", "Setup=/x/lib.so "); }, key,
         "value of Setup \"/x/lib.so \" cannot be stored: it holds a control character"},
        {[&] { return install("[VKL]", "Driver=/x"); }, name, "\"[VKL]\" cannot be stored"},
        {[&] { return vornRemoveDriver("", FALSE, &count); }, name, "\"\" cannot be stored: it is"},
        {[&] { return vornRemoveDriver("ODBC", FALSE, &count); }, name, "section [ODBC] of"},
        {[&] { return install("odbc", "Driver=/x"); }, name, "driver name \"ODBC\" cannot"},
        {[&] { return configure("DSN=a]b"); }, dsn, "section name \"a]b\""},
        {[&] { return configure("DSN=gate1", "PASSWORD=" + v257); }, key, "of PASSWORD cannot"},
        {[&] { return configure("DSN=gate1", "=x"); }, key, "key \"\" cannot be stored"},
    };
    // Both ini files are read before each row, so any byte a refused write lets through shows in
    // the comparison after it.
    for (const auto& row : rows) {
        const std::string before = readFile(userIni()) + readFile(gDir + "/odbcinst.ini");
        EXPECT_FALSE(row.write()) << row.said;
        DWORD code = 0;
        const std::string said = installerErrorText(&code);
        EXPECT_EQ(row.code, code) << said;
        EXPECT_NE(std::string::npos, said.find(row.said)) << said;
        // The row passing "odbc" expects the message to name "ODBC", so rows match on a substring
        // of the text.
        EXPECT_EQ(before, readFile(userIni()) + readFile(gDir + "/odbcinst.ini")) << row.said;
    }
}

// --- the installer lock ------------------------------------------------------------

TEST(InstallerLock, ThreadsShareTheInstallerSafely) {
    // Eight threads of 100 rounds, each writing then reading back a key in a section of its own.
    const int kThreads = 8, kRounds = 100;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // Each thread counts only in its own slot, so the vector is written without a lock.
        threads.emplace_back([t, &mismatches]() {
            std::string section = "thread" + std::to_string(t);
            for (int i = 0; i < kRounds; i++) {
                std::string value = std::to_string(i);
                vornWritePrivateProfileString(section.c_str(), "N", value.c_str(), "ODBC.INI");
                char buf[64];
                // Written as "ODBC.INI" and read as "odbc.ini"; the test requires each read to
                // return the value just written despite the read cache.
                vornGetPrivateProfileString(section.c_str(), "N", "", buf, sizeof(buf), "odbc.ini");
                if (value != buf) mismatches[(size_t)t]++;
            }
        });
    }
    // All threads are joined before the counts are read.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(std::vector<int>(kThreads, 0), mismatches);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Private ini files for this process, before the first installer call.
    char tmpl[] = "/tmp/vorn-setup-XXXXXX";
    // mkdtemp replaces the X's with a unique name; when it fails no test runs and the process
    // returns 1.
    if (mkdtemp(tmpl) == NULL) return 1;
    gDir = tmpl;
    // An empty user file exists from the start, so readFile and sectionLines have a file to read.
    writeFile(gDir + "/user.ini", "");
    // ODBCSYSINI points the installer at odbcinst.ini in the same directory, ODBCINI at the user
    // file, and HOME away from the real home directory.
    setenv("ODBCSYSINI", gDir.c_str(), 1);
    setenv("ODBCINI", (gDir + "/user.ini").c_str(), 1);
    setenv("HOME", gDir.c_str(), 1);
    // Removed so a value inherited from the environment cannot change which files are searched.
    unsetenv("ODBCSEARCH");
    // User data-source mode, so writes go to the file named by ODBCINI.
    SQLSetConfigMode(ODBC_USER_DSN);
    int result = RUN_ALL_TESTS();
    // The whole temporary directory is removed after the run; the tests' result is returned either
    // way.
    std::string cmd = "rm -rf '" + gDir + "'";
    (void)system(cmd.c_str());
    return result;
}
