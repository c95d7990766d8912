// kestrin: registers the VKL ODBC driver with the ODBC installer and manages
// its data sources from the command line. Everything goes through unixODBC's
// installer library, by way of the wrappers of Profile.h, whose gate refuses
// what an ini file cannot keep; the driver library itself is never loaded
// here (the installer loads it to show its data-source dialog).
#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <odbcinst.h> // the installer's constants; its calls go through Profile.h

#include "DsnAttributes.h"
#include "IniText.h"
#include "KeyPress.h"
#include "Profile.h"

namespace {

const char* const kDefaultDriverName = "General ODBC Driver 0";
const char* const kDefaultDllName = "libvornodbc.so";

const int kFieldSize = 256;       // driver name, library name and path
const int kDriverAttrSize = 1024; // the driver's attribute list
const int kMessageSize = 1001;    // an installer error message
const int kStatusFailed = -1;

void printLongUsage() {
    printf("USAGE: ( to install )\n");
    printf("       KESTRIN /i driver-name dll-name dll-path\n");
    printf("       KESTRIN /i \"General ODBC Driver 0\" libvornodbc.so /tmp\n");
    printf("       KESTRIN /i \"General ODBC Driver 1\" libvornodbc.so /opt/vornodbc\n");
    printf("       KESTRIN /i (use default values for libvornodbc.so)\n\n");
    printf("       ( to uninstall )\n");
    printf("       KESTRIN /u driver-name\n");
    printf("       KESTRIN /u \"General ODBC Driver 0\"\n");
    printf("       KESTRIN /u \"General ODBC Driver 1\"\n");
    printf("       KESTRIN /u (use default value General ODBC Driver)\n\n");
}

void printShortUsage() {
    printf("USAGE: KESTRIN /i driver-name dll-name dll-path     ( to install )\n");
    printf("       KESTRIN /u driver-name                       ( to uninstall )\n");
}

bool isSwitch(const char* arg, char letter) {
    return (arg[0] == '/' || arg[0] == '-') && tolower((unsigned char)arg[1]) == letter &&
           arg[2] == '\0';
}

// Arguments live in 256-byte fields; a longer one is refused, never cut.
bool argumentsFit(int argc, char** argv, int first, int last) {
    for (int i = first; i <= last && i < argc; i++) {
        if (strlen(argv[i]) >= (size_t)kFieldSize) {
            printf("Error: argument %d is longer than %d characters.\n", i, kFieldSize - 1);
            return false;
        }
    }
    return true;
}

// A data-source name that the installer can store as a section name
// (SQLValidDSN lets through some that its writer trims or splits);
// otherwise says why.
bool dataSourceNameValid(const char* dsn) {
    if (vornValidDSN(dsn)) return true;
    printf("Error: \"%s\" cannot be a data source name: the installer takes " VORN_DSN_NAME_RULE
           "\n",
           iniTextShown(dsn).c_str());
    return false;
}

// A driver name that can be a section of odbcinst.ini and the first entry of
// the installer's attribute list; otherwise says why.
bool driverNameValid(const char* driver) {
    if (driver[0] != '\0' && strpbrk(driver, "[]=;") == NULL && iniTextStorable(driver)) {
        return true;
    }
    printf("Error: \"%s\" cannot be a driver name: it must not be empty, hold [, ], = or ;, a "
           "control character, or a blank at either end\n",
           iniTextShown(driver).c_str());
    return false;
}

// Appends "text" and its NUL at `*used` of `buf`, keeping room for the list's
// final NUL. False when it does not fit.
bool appendPair(char* buf, int size, int* used, const char* text) {
    size_t len = strlen(text);
    if ((size_t)*used + len + 2 > (size_t)size) {
        return false;
    }
    memcpy(buf + *used, text, len + 1);
    *used += (int)len + 1;
    buf[*used] = '\0';
    return true;
}

// The installer keeps the driver library's path as given; a relative one
// would depend on the directory of whatever program loads the driver.
bool absoluteLibraryPath(const char* path, const char* dllName, char* out, size_t size) {
    char dir[PATH_MAX];
    if (realpath(path[0] != '\0' ? path : ".", dir) == NULL) {
        return false;
    }
    size_t dirLen = strlen(dir);
    int n = snprintf(out, size, "%s%s%s", dir, dirLen > 0 && dir[dirLen - 1] == '/' ? "" : "/",
                     dllName);
    return n > 0 && (size_t)n < size;
}

int installDriver(const char* driver, const char* dllName, const char* path) {
    char file[2 * kFieldSize + 1];
    size_t pathLen = strlen(path);
    snprintf(file, sizeof(file), "%s%s%s", path, pathLen > 0 && path[pathLen - 1] == '/' ? "" : "/",
             dllName);
    struct stat st;
    if (stat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
        printf("Error: Could not locate driver DLL %s\n", iniTextShown(file).c_str());
        return kStatusFailed;
    }
    char library[PATH_MAX];
    if (!absoluteLibraryPath(path, dllName, library, sizeof(library))) {
        printf("Error: Could not locate driver DLL %s\n", iniTextShown(file).c_str());
        return kStatusFailed;
    }

    // unixODBC takes the path argument of SQLInstallDriverEx as the folder of
    // odbcinst.ini, so the library's place goes into the attribute list
    // instead: it is both the driver and its own setup library.
    char attributes[kDriverAttrSize];
    memset(attributes, 0, sizeof(attributes));
    int used = 0;
    char pair[PATH_MAX + 16];
    bool fits = appendPair(attributes, sizeof(attributes), &used, driver);
    snprintf(pair, sizeof(pair), "Driver=%s", library);
    fits = fits && appendPair(attributes, sizeof(attributes), &used, pair);
    snprintf(pair, sizeof(pair), "Setup=%s", library);
    fits = fits && appendPair(attributes, sizeof(attributes), &used, pair);
    if (!fits) {
        printf("Error: the driver name and library path do not fit the installer's %d-byte "
               "attribute list.\n",
               kDriverAttrSize);
        return kStatusFailed;
    }

    char pathOut[kDriverAttrSize];
    WORD pathOutLen = 0;
    DWORD usageCount = 0;
    if (vornInstallDriverEx(attributes, NULL, pathOut, sizeof(pathOut), &pathOutLen,
                            ODBC_INSTALL_COMPLETE, &usageCount)) {
        printf("%s installed/registered successfully\n", driver);
        return 0;
    }
    char message[512];
    DWORD code = vornInstallerError(message, sizeof(message));
    printf("Registration failed, error no.: %d\n", (int)code);
    printf("Error details: %s\n", message);
    return kStatusFailed;
}

// Whether odbcinst.ini has a section for the driver (a name read is not
// cached by the installer, unlike a value read).
bool driverRegistered(const char* driver) {
    char keys[1024];
    return vornGetPrivateProfileKeys(driver, keys, sizeof(keys), "odbcinst.ini") > 0;
}

// The most registrations of one driver that /u takes off.
const long kUsageCountMax = 10000;

// The driver's usage count as odbcinst.ini holds it: a missing or empty one
// is 0, as the installer reads it. -1 when it is no whole number from 0 to
// kUsageCountMax: the installer would read "-5" as 4294967290 and "abc" as
// 0, and a loop on its count would then never end, or end too soon.
long readUsageCount(const char* driver, char* text, int size) {
    // The first read of this value in the process: the installer's cache of
    // value reads cannot answer it yet.
    vornGetPrivateProfileString(driver, "UsageCount", "", text, size, "odbcinst.ini");
    size_t digits = strspn(text, "0123456789");
    if (text[digits] != '\0' || digits > 5) return -1;
    long count = atol(text);
    return count <= kUsageCountMax ? count : -1;
}

int uninstallDriver(const char* driver) {
    // unixODBC answers TRUE with a usage count of 0 for a driver it does not
    // know, and again after the last registration is gone: so ask first, and
    // stop when the count reaches 0, or at the latest after count + 1 calls
    // (a count of 0 still takes one).
    long removed = 0;
    bool failed = false;
    if (driverRegistered(driver)) {
        char text[64];
        const long count = readUsageCount(driver, text, sizeof(text));
        if (count < 0) {
            printf("Error: the usage count of %s in odbcinst.ini is \"%s\", not a whole number "
                   "from 0 to %ld; the entry is left as it is.\n",
                   driver, iniTextShown(text).c_str(), kUsageCountMax);
            return kStatusFailed;
        }
        for (long calls = 0; calls <= count; calls++) {
            DWORD usageCount = 0;
            if (!vornRemoveDriver(driver, FALSE, &usageCount)) {
                failed = true;
                break;
            }
            removed++;
            if (usageCount == 0) {
                break;
            }
        }
    }
    if (failed) {
        char message[512];
        DWORD code = vornInstallerError(message, sizeof(message));
        if (code != ODBC_ERROR_COMPONENT_NOT_FOUND) {
            printf("Unregister status Code: %d, Msg: %s\n", (int)code, message);
            return kStatusFailed;
        }
    }
    if (removed > 0) {
        printf("%s unregistered successfully (%ld)\n", driver, removed);
    }
    return 0;
}

// The installer's reading of a key of the ini file's section "ODBC".
int readOdbcKey(const char* key, char* value, int size, void* iniFile) {
    return vornGetPrivateProfileString("ODBC", key, "", value, size, (const char*)iniFile);
}

int addDataSourceFromIni(const char* dsn, const char* iniFile, bool system) {
    char* attributes = (char*)calloc(kestrin::kDsnAttrSize, 1);
    char driver[kestrin::kValueSize];
    if (attributes == NULL) {
        printf("Error: out of memory.\n");
        return kStatusFailed;
    }
    if (!kestrin::buildDsnAttributes(dsn, iniFile, readOdbcKey, (void*)iniFile, attributes,
                                     kestrin::kDsnAttrSize, driver, sizeof(driver), stdout)) {
        free(attributes);
        return kStatusFailed;
    }

    int key = readKeyPress("Confirm(y/n)");
    printf("\n");
    if (key != 'y' && key != 'Y') {
        printf("Cancelled.\n");
        free(attributes);
        return 0;
    }
    // The installer loads the driver, which may print and draw on the
    // terminal: what is written so far goes out first.
    fflush(stdout);
    BOOL added =
        vornConfigDataSource(NULL, system ? ODBC_ADD_SYS_DSN : ODBC_ADD_DSN, driver, attributes);
    free(attributes);
    if (added) {
        return 0;
    }
    for (WORD record = 1;; record++) {
        char message[kMessageSize];
        DWORD code = vornInstallerErrorAt(record, message, sizeof(message));
        if (code == 0) {
            break;
        }
        printf("error code: %d\n%s\n", (int)code, message);
    }
    return kStatusFailed;
}

// Whether the data sources of the current configuration mode include `dsn`.
bool dataSourceListed(const char* dsn) {
    for (int size = 16384; size <= (1 << 24); size *= 4) {
        char* names = (char*)calloc((size_t)size, 1);
        if (names == NULL) {
            return false;
        }
        int n = vornGetPrivateProfileKeys(NULL, names, size, "odbc.ini");
        // A list that may have been cut at the buffer's end is read again.
        if (n > size - 1024 && size < (1 << 24)) {
            free(names);
            continue;
        }
        bool found = false;
        for (const char* p = names; n > 0 && *p != '\0' && p < names + size; p += strlen(p) + 1) {
            if (strcasecmp(p, dsn) == 0) {
                found = true;
                break;
            }
        }
        free(names);
        return found;
    }
    return false;
}

// unixODBC's SQLRemoveDSNFromIni acts on the file of the current mode (the
// user's, by default) and answers TRUE for any name: so look for the name
// among the user's data sources, then among the system's, and remove it
// where it is.
bool removeDataSource(const char* dsn) {
    const UWORD modes[] = {ODBC_USER_DSN, ODBC_SYSTEM_DSN};
    bool removed = false;
    for (UWORD mode : modes) {
        vornSetConfigMode(mode);
        if (dataSourceListed(dsn)) {
            removed = vornRemoveDSNFromIni(dsn);
            break;
        }
    }
    vornSetConfigMode(ODBC_BOTH_DSN);
    return removed;
}

void reportRemoveFailed() {
    printf("Remove datasource failed.\n");
}

// The ini file as the installer must be given it: an absolute path (a bare
// name would be looked for in the installer's own folders).
bool absoluteFile(const char* name, char* out, size_t size) {
    if (name[0] == '/') {
        return (size_t)snprintf(out, size, "%s", name) < size;
    }
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd)) == NULL) {
        return false;
    }
    int n = snprintf(out, size, "%s/%s", cwd, name);
    return n > 0 && (size_t)n < size;
}

int commandInstall(int argc, char** argv) {
    if (!argumentsFit(argc, argv, 2, 4)) return kStatusFailed;
    const char* driver = argc > 2 ? argv[2] : kDefaultDriverName;
    if (!driverNameValid(driver)) return kStatusFailed;
    const char* dllName = argc > 3 ? argv[3] : kDefaultDllName;
    char path[kFieldSize];
    if (argc > 4) {
        snprintf(path, sizeof(path), "%s", argv[4]);
    } else if (getcwd(path, sizeof(path)) == NULL) {
        printf("Error: the current directory is longer than %d characters.\n", kFieldSize - 1);
        return kStatusFailed;
    }
    printf("Proceeding to register... \n\n");
    printf("  driver: %s\n", driver);
    printf("     dll: %s\n", iniTextShown(dllName).c_str());
    printf("    path: %s\n\n", iniTextShown(path).c_str());
    return installDriver(driver, dllName, path);
}

int commandUninstall(int argc, char** argv) {
    if (!argumentsFit(argc, argv, 2, 2)) return kStatusFailed;
    const char* driver = argc > 2 ? argv[2] : kDefaultDriverName;
    if (!driverNameValid(driver)) return kStatusFailed;
    printf("Proceeding to un-register... \n\n");
    printf("  driver: %s\n\n", driver);
    return uninstallDriver(driver);
}

int commandAdd(int argc, char** argv, bool system) {
    if (argc < 4) {
        printf("DataSource name or ini file not given.");
        return kStatusFailed;
    }
    if (!argumentsFit(argc, argv, 2, 3)) return kStatusFailed;
    if (!dataSourceNameValid(argv[2])) return kStatusFailed;
    struct stat st;
    if (stat(argv[3], &st) != 0) {
        printf("File not exist.");
        return kStatusFailed;
    }
    // The installer's reader would wait for ever on a FIFO, and reads
    // nothing it could use from a folder or a device.
    if (!S_ISREG(st.st_mode)) {
        printf("Error: %s is not a regular file.\n", iniTextShown(argv[3]).c_str());
        return kStatusFailed;
    }
    char iniFile[PATH_MAX];
    if (!absoluteFile(argv[3], iniFile, sizeof(iniFile))) {
        printf("Error: the path of %s is too long.\n", iniTextShown(argv[3]).c_str());
        return kStatusFailed;
    }
    // unixODBC's reader takes any file name that holds "odbcinst" (or
    // "ODBCINST": any case here) for its own odbcinst.ini, and would list
    // that file's keys instead.
    if (strcasestr(iniFile, "odbcinst") != NULL) {
        printf("Error: %s cannot be read: the installer reads its own odbcinst.ini for any file "
               "name that holds \"odbcinst\".\n",
               iniTextShown(argv[3]).c_str());
        return kStatusFailed;
    }
    return addDataSourceFromIni(argv[2], iniFile, system);
}

int commandRemove(int argc, char** argv) {
    if (argc < 3) {
        printf("DataSource name  not given.");
        return kStatusFailed;
    }
    if (!argumentsFit(argc, argv, 2, 2)) return kStatusFailed;
    printf("Remove datasource.\n");
    if (removeDataSource(argv[2])) {
        printf("Success\n");
        return 0;
    }
    reportRemoveFailed();
    return kStatusFailed;
}

} // namespace

int main(int argc, char** argv) {
    printf("KESTRIN - to register or unregister ODBC driver\n\n");
    if (argc < 2) {
        printLongUsage();
        return 0;
    }
    const char* command = argv[1];
    if (isSwitch(command, 'i')) return commandInstall(argc, argv);
    if (isSwitch(command, 'u')) return commandUninstall(argc, argv);
    if (isSwitch(command, 'd')) return commandAdd(argc, argv, false);
    if (isSwitch(command, 's')) return commandAdd(argc, argv, true);
    if (isSwitch(command, 'r')) return commandRemove(argc, argv);
    printShortUsage();
    return 0;
}
