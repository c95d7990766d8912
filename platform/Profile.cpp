#include "Profile.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include <odbcinst.h>

#include "IniText.h"

namespace {

typedef int (*GetProfileFn)(LPCSTR, LPCSTR, LPCSTR, LPSTR, int, LPCSTR);
typedef BOOL (*WriteProfileFn)(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
typedef BOOL (*WriteDsnFn)(LPCSTR, LPCSTR);
typedef BOOL (*RemoveDsnFn)(LPCSTR);
typedef RETCODE (*PostErrorFn)(DWORD, LPCSTR);
typedef BOOL (*GetConfigModeFn)(UWORD*);
typedef BOOL (*ValidDsnFn)(LPCSTR);
typedef RETCODE (*InstallerErrorFn)(WORD, DWORD*, LPSTR, WORD, WORD*);
typedef BOOL (*InstallDriverFn)(LPCSTR, LPCSTR, LPSTR, WORD, WORD*, WORD, LPDWORD);
typedef BOOL (*RemoveDriverFn)(LPCSTR, BOOL, LPDWORD);
typedef BOOL (*ConfigDataSourceFn)(HWND, WORD, LPCSTR, LPCSTR);
typedef BOOL (*SetConfigModeFn)(UWORD);

struct Installer {
    GetProfileFn getProfile;
    WriteProfileFn writeProfile;
    WriteDsnFn writeDsn;
    RemoveDsnFn removeDsn;
    PostErrorFn postError;
    GetConfigModeFn getConfigMode;
    ValidDsnFn validDsn;
    InstallerErrorFn installerError;
    InstallDriverFn installDriver;
    RemoveDriverFn removeDriver;
    ConfigDataSourceFn configDataSource;
    SetConfigModeFn setConfigMode;
};

template <typename Fn> Fn lookUp(void* lib, const char* name) {
    return lib != NULL ? reinterpret_cast<Fn>(dlsym(lib, name)) : NULL;
}

// Resolved once; the library stays loaded for the life of the process
// (unloading it while another thread may be inside it would be unsafe).
// In a process that already has libodbcinst (the installer calling our setup
// entry points), dlopen hands back that same copy, so its error record and
// configuration mode are the caller's.
const Installer& installer() {
    static const Installer table = []() {
        void* lib = dlopen("libodbcinst.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (lib == NULL) {
            lib = dlopen("libodbcinst.so", RTLD_LAZY | RTLD_LOCAL);
        }
        Installer t;
        t.getProfile = lookUp<GetProfileFn>(lib, "SQLGetPrivateProfileString");
        t.writeProfile = lookUp<WriteProfileFn>(lib, "SQLWritePrivateProfileString");
        t.writeDsn = lookUp<WriteDsnFn>(lib, "SQLWriteDSNToIni");
        t.removeDsn = lookUp<RemoveDsnFn>(lib, "SQLRemoveDSNFromIni");
        t.postError = lookUp<PostErrorFn>(lib, "SQLPostInstallerError");
        t.getConfigMode = lookUp<GetConfigModeFn>(lib, "SQLGetConfigMode");
        t.validDsn = lookUp<ValidDsnFn>(lib, "SQLValidDSN");
        t.installerError = lookUp<InstallerErrorFn>(lib, "SQLInstallerError");
        t.installDriver = lookUp<InstallDriverFn>(lib, "SQLInstallDriverEx");
        t.removeDriver = lookUp<RemoveDriverFn>(lib, "SQLRemoveDriver");
        t.configDataSource = lookUp<ConfigDataSourceFn>(lib, "SQLConfigDataSource");
        t.setConfigMode = lookUp<SetConfigModeFn>(lib, "SQLSetConfigMode");
        return t;
    }();
    return table;
}

// Every call of the driver into the installer holds this lock. Recursive:
// SQLConfigDataSource calls a setup library's ConfigDSN, which may be this
// very copy of the wrappers, on the same thread.
typedef std::lock_guard<std::recursive_mutex> InstallerGuard;
std::recursive_mutex& installerLock() {
    static std::recursive_mutex lock;
    return lock;
}

// How much of a refused text a message shows: enough to know a path by,
// little enough for the callers' message buffers.
const size_t kShownMax = 160;

std::string shownText(const char* text) {
    const std::string raw(text);
    if (raw.size() <= kShownMax) return iniTextShown(raw.c_str());
    return iniTextShown(raw.substr(0, kShownMax).c_str()) + "...";
}

// The gate: whether `text` may be written as `role`. When not, posts
// `code` with a message that names the section, the key (`key`) or, for a
// value, its key and, when `showValue`, the value itself (a path; other
// values may be secrets), and returns false.
bool writable(IniTextRole role, const char* text, const char* key, bool showValue, DWORD code) {
    const char* fault = iniWriteFault(role, text);
    if (fault == NULL) return true;
    std::string message;
    if (role == INI_SECTION) {
        message = "The section name \"" + shownText(text) + "\"";
    } else if (role == INI_KEY) {
        message = "The key \"" + shownText(text) + "\"";
    } else {
        message = "The value of " + shownText(key != NULL ? key : "") +
                  (showValue ? " \"" + shownText(text) + "\"" : std::string());
    }
    message += std::string(" cannot be stored: it ") + fault + ".";
    vornPostInstallerError(code, message.c_str());
    return false;
}

// A driver's section of odbcinst.ini. Never [ODBC], in any case: the driver
// manager keeps its own settings (tracing, pooling) there, and unixODBC
// would drop them with a driver of that name.
bool driverSectionWritable(const char* driver) {
    if (!writable(INI_SECTION, driver, NULL, false, ODBC_ERROR_INVALID_NAME)) return false;
    if (driver == NULL || strcasecmp(driver, "ODBC") != 0) return true;
    vornPostInstallerError(ODBC_ERROR_INVALID_NAME,
                           "The driver name \"ODBC\" cannot be used: the section [ODBC] of "
                           "odbcinst.ini holds the driver manager's own settings.");
    return false;
}

// Every pair of an installer attribute list ("KEY=VALUE", each ended by a
// NUL, the list by an empty one); with `driverFirst`, the first entry is a
// driver's name, a section of odbcinst.ini. DSN= names a section of
// odbc.ini.
bool attributesWritable(const char* list, bool driverFirst, bool showValues) {
    if (list == NULL) return true;
    const char* p = list;
    if (driverFirst && *p != '\0') {
        if (!driverSectionWritable(p)) return false;
        p += strlen(p) + 1;
    }
    for (; *p != '\0'; p += strlen(p) + 1) {
        const char* eq = strchr(p, '=');
        const std::string key(p, eq != NULL ? eq : p + strlen(p));
        const char* value = eq != NULL ? eq + 1 : "";
        if (!writable(INI_KEY, key.c_str(), NULL, false, ODBC_ERROR_INVALID_KEYWORD_VALUE)) {
            return false;
        }
        const bool dsn = strcasecmp(key.c_str(), "DSN") == 0;
        if (!writable(dsn ? INI_SECTION : INI_VALUE, value, key.c_str(), showValues,
                      dsn ? ODBC_ERROR_INVALID_DSN : ODBC_ERROR_INVALID_KEYWORD_VALUE)) {
            return false;
        }
    }
    return true;
}

int getProfileLocked(const char* section, const char* entry, const char* defaultValue,
                     char* retBuffer, int retBufferSize, const char* fileName) {
    GetProfileFn fn = installer().getProfile;
    if (fn == NULL) {
        return 0;
    }
    InstallerGuard guard(installerLock());
    return fn(section, entry, defaultValue, retBuffer, retBufferSize, fileName);
}

} // namespace

bool vornProfileAvailable() {
    return installer().getProfile != NULL;
}

int vornGetPrivateProfileString(const char* section, const char* entry, const char* defaultValue,
                                char* retBuffer, int retBufferSize, const char* fileName) {
    if (retBuffer == NULL || retBufferSize <= 0) {
        return 0;
    }
    retBuffer[0] = '\0';
    int n = getProfileLocked(section, entry, defaultValue != NULL ? defaultValue : "", retBuffer,
                             retBufferSize, fileName);
    // The installer is outside our control: never trust it to have terminated
    // the buffer or to report a sane count.
    retBuffer[retBufferSize - 1] = '\0';
    if (n < 0) {
        retBuffer[0] = '\0';
        return 0;
    }
    return (int)strlen(retBuffer);
}

int vornGetPrivateProfileKeys(const char* section, char* retBuffer, int retBufferSize,
                              const char* fileName) {
    if (retBuffer == NULL || retBufferSize < 2) {
        return 0;
    }
    memset(retBuffer, 0, (size_t)retBufferSize);
    int n = getProfileLocked(section, NULL, "", retBuffer, retBufferSize, fileName);
    // The list must end with two NULs whatever the installer did.
    retBuffer[retBufferSize - 1] = '\0';
    retBuffer[retBufferSize - 2] = '\0';
    if (n <= 0) {
        retBuffer[0] = '\0';
        retBuffer[1] = '\0';
        return 0;
    }
    int used = 0;
    while (used < retBufferSize - 1 && retBuffer[used] != '\0') {
        used += (int)strlen(retBuffer + used) + 1;
    }
    return used;
}

BOOL vornWritePrivateProfileString(const char* section, const char* entry, const char* value,
                                   const char* fileName) {
    WriteProfileFn fn = installer().writeProfile;
    if (!writable(INI_SECTION, section, NULL, false, ODBC_ERROR_INVALID_DSN) ||
        !writable(INI_KEY, entry, NULL, false, ODBC_ERROR_INVALID_KEYWORD_VALUE) ||
        !writable(INI_VALUE, value, entry, false, ODBC_ERROR_INVALID_KEYWORD_VALUE)) {
        return FALSE;
    }
    if (fn == NULL) {
        return FALSE;
    }
    InstallerGuard guard(installerLock());
    return fn(section, entry, value, fileName);
}

BOOL vornWriteDSNToIni(const char* dsn, const char* driver) {
    WriteDsnFn fn = installer().writeDsn;
    if (!writable(INI_SECTION, dsn, NULL, false, ODBC_ERROR_INVALID_DSN) ||
        !writable(INI_VALUE, driver, "Driver", false, ODBC_ERROR_INVALID_NAME)) {
        return FALSE;
    }
    if (fn == NULL) {
        return FALSE;
    }
    InstallerGuard guard(installerLock());
    return fn(dsn, driver);
}

BOOL vornRemoveDSNFromIni(const char* dsn) {
    RemoveDsnFn fn = installer().removeDsn;
    if (!writable(INI_SECTION, dsn, NULL, false, ODBC_ERROR_INVALID_DSN)) {
        return FALSE;
    }
    if (fn == NULL) {
        return FALSE;
    }
    InstallerGuard guard(installerLock());
    return fn(dsn);
}

BOOL vornInstallDriverEx(const char* attributes, const char* pathIn, char* pathOut, WORD pathOutMax,
                         WORD* pathOutLength, WORD request, DWORD* usageCount) {
    InstallDriverFn fn = installer().installDriver;
    if (!attributesWritable(attributes, true, true)) {
        return FALSE;
    }
    if (fn == NULL) {
        return FALSE;
    }
    InstallerGuard guard(installerLock());
    return fn(attributes, pathIn, pathOut, pathOutMax, pathOutLength, request, usageCount);
}

BOOL vornRemoveDriver(const char* driver, BOOL removeDsns, DWORD* usageCount) {
    RemoveDriverFn fn = installer().removeDriver;
    if (!driverSectionWritable(driver)) {
        return FALSE;
    }
    if (fn == NULL || usageCount == NULL) {
        return FALSE;
    }
    InstallerGuard guard(installerLock());
    return fn(driver, removeDsns, usageCount);
}

BOOL vornConfigDataSource(HWND parent, WORD request, const char* driver, const char* attributes) {
    ConfigDataSourceFn fn = installer().configDataSource;
    // The driver's name is written as the data source's Driver value.
    if (!writable(INI_VALUE, driver, "Driver", false, ODBC_ERROR_INVALID_NAME) ||
        !attributesWritable(attributes, false, false)) {
        return FALSE;
    }
    if (fn == NULL) {
        return FALSE;
    }
    InstallerGuard guard(installerLock());
    return fn(parent, request, driver, attributes);
}

BOOL vornSetConfigMode(UWORD mode) {
    SetConfigModeFn fn = installer().setConfigMode;
    if (fn == NULL) {
        return FALSE;
    }
    InstallerGuard guard(installerLock());
    return fn(mode);
}

BOOL vornPostInstallerError(DWORD errorCode, const char* message) {
    PostErrorFn fn = installer().postError;
    if (fn == NULL) {
        return FALSE;
    }
    InstallerGuard guard(installerLock());
    // SQLGetConfigMode, like every installer call, first clears the error
    // record, so this error is the only one the caller reads (a refused write
    // leaves a record of its own that says less).
    UWORD mode = 0;
    if (installer().getConfigMode != NULL) installer().getConfigMode(&mode);
    return fn(errorCode, message != NULL ? message : "") == SQL_SUCCESS;
}

BOOL vornGetConfigMode(UWORD* mode) {
    GetConfigModeFn fn = installer().getConfigMode;
    if (fn == NULL || mode == NULL) {
        return FALSE;
    }
    InstallerGuard guard(installerLock());
    return fn(mode);
}

BOOL vornValidDSN(const char* dsn) {
    ValidDsnFn fn = installer().validDsn;
    if (fn == NULL || dsn == NULL) {
        return FALSE;
    }
    InstallerGuard guard(installerLock());
    return fn(dsn) && iniTextStorable(dsn);
}

DWORD vornInstallerError(char* message, int size) {
    return vornInstallerErrorAt(1, message, size);
}

DWORD vornInstallerErrorAt(WORD record, char* message, int size) {
    InstallerErrorFn fn = installer().installerError;
    if (message == NULL || size < 2) {
        return 0;
    }
    message[0] = '\0';
    DWORD code = 0;
    WORD length = 0;
    InstallerGuard guard(installerLock());
    // One byte less than the buffer: a cut message gets its NUL behind the
    // length it is given.
    RETCODE rc = fn != NULL ? fn(record, &code, message, (WORD)(size - 1), &length) : SQL_ERROR;
    message[size - 1] = '\0';
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        message[0] = '\0';
        return 0;
    }
    return code;
}

BOOL vornPrepareSystemOdbcIni() {
    UWORD mode = ODBC_BOTH_DSN;
    if (!vornGetConfigMode(&mode) || mode != ODBC_SYSTEM_DSN) {
        return TRUE;
    }
    // The installer's own rule: the folder named by ODBCSYSINI, else the
    // system configuration folder.
    const char* dir = getenv("ODBCSYSINI");
    if (dir == NULL || dir[0] == '\0') {
        dir = "/etc";
    }
    char path[4096];
    int len = snprintf(path, sizeof(path), "%s/odbc.ini", dir);
    if (len < 0 || (size_t)len >= sizeof(path)) {
        return FALSE;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        close(fd);
        return TRUE;
    }
    return errno == EEXIST ? TRUE : FALSE;
}
