/*
 * Sends the program's log calls to log4cplus's root logger. A level of its own is mapped to a
 * log4cplus level, and the entry is written as the function name, "][", and then the printf-style
 * message. Secrets are masked before the entry is cut to the buffer's length. navixMaskedEntry
 * hides the value of a "key=value" setting that names a password or key, or the user info of a
 * proxy host. Nothing thrown escapes NavixLogging or navixLogEnabled.
 */
#include "NavixLogging.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <log4cplus/loglevel.h>

#include "AsciiText.h"
#include "SecretMask.h"

// The extra byte is for the NUL that snprintf and vsnprintf always write.
#define NAVIX_LOG_BUFFER_SIZE (kNavixLogLineLimit + 1)

// Returns false for an unknown level, and NavixLogging then drops the entry.
static bool mapLevel(int level, log4cplus::LogLevel* out) {
    switch (level) {
    case NAVIX_TRACE:
        *out = log4cplus::TRACE_LOG_LEVEL;
        return true;
    case NAVIX_DEBUG:
        *out = log4cplus::DEBUG_LOG_LEVEL;
        return true;
    case NAVIX_INFO:
        *out = log4cplus::INFO_LOG_LEVEL;
        return true;
    case NAVIX_WARN:
        *out = log4cplus::WARN_LOG_LEVEL;
        return true;
    case NAVIX_ERROR:
        *out = log4cplus::ERROR_LOG_LEVEL;
        return true;
    case NAVIX_FATAL:
        *out = log4cplus::FATAL_LOG_LEVEL;
        return true;
    default:
        return false;
    }
}

bool navixLogEnabled(int level) {
    log4cplus::LogLevel ll;
    // Called from C-style code on every path; nothing may escape from here.
    try {
        return mapLevel(level, &ll) && log4cplus::Logger::getRoot().isEnabledFor(ll);
    } catch (...) {
        return false;
    }
}

// The whole entry text, formatted again past the buffer when it did not fit:
// secrets are masked before the cut, so that none shows even in part.
static std::string fullEntry(const char* text, size_t used, int formatted, const char* fmt,
                             va_list args) {
    // formatted is the length vsnprintf wanted. Only when head plus that length reaches the buffer
    // size was the text cut, so only then is the message formatted again in full.
    if (formatted <= 0 || used + static_cast<size_t>(formatted) < NAVIX_LOG_BUFFER_SIZE) {
        return text;
    }
    std::string message(static_cast<size_t>(formatted) + 1, '\0');
    vsnprintf(&message[0], message.size(), fmt, args);
    message.resize(strlen(message.c_str()));
    return std::string(text, used) + message;
}

void NavixLogging(int level, const char* file, const char* func, int line, const char* fmt, ...) {
    log4cplus::LogLevel ll;
    // Called from C-style code on every path; nothing may escape from here.
    try {
        // A level that is off costs no formatting and no masking.
        log4cplus::Logger root = log4cplus::Logger::getRoot();
        if (!mapLevel(level, &ll) || !root.isEnabledFor(ll)) {
            return;
        }
        char text[NAVIX_LOG_BUFFER_SIZE];
        // snprintf returns the length it wanted, not what it wrote, so used is clamped below.
        int head = snprintf(text, sizeof(text), "%s][", func != NULL ? func : "");
        size_t used = head < 0 ? 0 : static_cast<size_t>(head);
        if (used >= sizeof(text)) {
            used = sizeof(text) - 1; // a name that fills the buffer leaves no room
        }
        int formatted = 0;
        va_list args;
        va_start(args, fmt);
        va_list again;
        // The first vsnprintf consumes args, so fullEntry formats from this copy.
        va_copy(again, args);
        if (fmt != NULL && used < sizeof(text) - 1) {
            formatted = vsnprintf(text + used, sizeof(text) - used, fmt, args);
        }
        va_end(args);
        std::string full;
        try {
            full = fullEntry(text, used, formatted, fmt, again);
        } catch (...) {
            va_end(again);
            throw;
        }
        va_end(again);
        // Masking sees the whole text first, so a secret that crosses the cut is masked and not
        // half shown. The result is cut afterwards.
        std::string entry = navixMaskSecrets(full, {}, NAVIX_LOG_BUFFER_SIZE - 1);
        if (entry.size() > NAVIX_LOG_BUFFER_SIZE - 1) {
            entry.resize(NAVIX_LOG_BUFFER_SIZE - 1);
        }
        log4cplus::tostringstream& stream = log4cplus::detail::get_macro_body_oss();
        stream << entry;
        log4cplus::detail::macro_forced_log(root, ll, stream.str(), file != NULL ? file : "", line,
                                            __PRETTY_FUNCTION__);
    } catch (...) {
    }
}

std::string navixMaskedEntry(const std::string& entry, bool accessKey) {
    static const char kMask[] = "****";
    const size_t eq = entry.find('=');
    // An entry without '=' is masked whole, so "abc" becomes "****". An empty entry stays empty.
    if (eq == std::string::npos) {
        return entry.empty() ? entry : kMask;
    }
    const char* const blanks = " \t\n\v\f\r";
    std::string key = entry.substr(0, eq);
    const size_t b = key.find_first_not_of(blanks);
    // The key is trimmed of blanks at both ends. For " pwd =x", the key is "pwd", and the result
    // is " pwd =****".
    key = b == std::string::npos ? "" : key.substr(b, key.find_last_not_of(blanks) - b + 1);
    const char* k = key.c_str();
    // "AK" counts as secret only when accessKey is set.
    const bool secret = strcasecmpAscii(k, "PASSWORD") == 0 || strcasecmpAscii(k, "PWD") == 0 ||
                        strcasecmpAscii(k, "SK") == 0 ||
                        (accessKey && strcasecmpAscii(k, "AK") == 0);
    if (secret) {
        return entry.substr(0, eq + 1) + kMask;
    }
    if (strcasecmpAscii(k, "PROXYHOST") == 0) {
        const std::string userInfo = navixProxyUserInfo(entry.substr(eq + 1));
        if (!userInfo.empty()) {
            // The first occurrence of the user info after '=' is replaced; the text around it is
            // kept.
            const size_t at = entry.find(userInfo, eq + 1);
            return entry.substr(0, at) + kMask + entry.substr(at + userInfo.size());
        }
    }
    return entry;
}
