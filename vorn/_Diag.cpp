/*
 * Fills the diagnostic records of environment, connection and statement handles and reports each
 * failure. Every failure helper formats its text into the handle's own message buffer. It then
 * hands the text to report, which may store a SQLSTATE, native code and masked message in the
 * record, passes the text to the handle's message log, and logs it with a severity chosen from the
 * return code. The client-failure variants keep a diagnostic already present in the record. The
 * column check reports an out-of-range column through the statement path.
 */
#include "_Diag.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <exception>
#include <string>

#include "NavixLogging.h"
#include "SecretMask.h"
#include "SQLOdbcApi.h"

void _DiagClear(DiagRecord* record) {
    if (record != NULL) {
        memset(record, 0, sizeof(*record));
    }
}

void _DiagSet(DiagRecord* record, const char* sqlstate, int32_t native, const char* message) {
    if (record == NULL) {
        return;
    }
    // Clearing the whole record first means every copy below stays NUL-terminated, because none
    // writes more than the field size minus one.
    memset(record, 0, sizeof(*record));
    record->nativeCode = native;
    // A missing SQLSTATE is stored as the general one rather than left empty.
    const char* state = sqlstate != NULL ? sqlstate : SQLSTATE_GENERAL;
    memcpy(record->sqlState, state, strnlen(state, DIAG_SQLSTATE_SIZE - 1));
    if (message != NULL) {
        // Secrets are masked before the cut to the field, so that none
        // shows even in part; without memory for that the message stays empty.
        try {
            const size_t room = DIAG_MESSAGE_SIZE - 1;
            // The room is passed to the masking call so that the result is fitted to the field;
            // the min below still bounds the copy.
            const std::string masked = navixMaskSecrets(message, {}, room);
            memcpy(record->message, masked.data(), std::min(masked.size(), room));
        } catch (const std::exception&) {
        }
    }
}

// Holds only a state outside class 00: an empty state or one starting with "00" counts as no
// diagnostic.
bool _DiagHolds(const DiagRecord* record) {
    return record != NULL && record->sqlState[0] != '\0' &&
           !(record->sqlState[0] == '0' && record->sqlState[1] == '0');
}

namespace {

// What every helper does once the text is formatted into the handle's
// message buffer.
SQLRETURN report(DiagRecord* record, MsgLog* log, const char* text, const char* file, int line,
                 const char* func, SQLRETURN rc, const char* sqlstate, int32_t native) {
    // A NULL state leaves the record untouched, which lets the client-failure helpers keep an
    // earlier diagnostic while still logging the new text.
    if (sqlstate != NULL) {
        _DiagSet(record, sqlstate, native, text);
    }
    _RecordText(log, file, line, 1, text);
    // Only SQL_ERROR logs as an error; every other return code, including success codes, logs as a
    // warning.
    NavixLogging(rc == SQL_ERROR ? NAVIX_ERROR : NAVIX_WARN, file, func, line, "%s", text);
    return rc;
}

} // namespace

// Must be used inside a variadic function whose last named parameter is fmt, and buf must be an
// array, since sizeof gives its capacity; longer text is truncated to fit.
#define VORN_FORMAT_INTO(buf, fmt)                                                                 \
    do {                                                                                           \
        va_list ap;                                                                                \
        va_start(ap, fmt);                                                                         \
        vsnprintf((buf), sizeof(buf), (fmt), ap);                                                  \
        va_end(ap);                                                                                \
    } while (0)

SQLRETURN _EnvFail(EnvHandle* env, const char* file, int line, const char* func, SQLRETURN rc,
                   const char* sqlstate, int32_t native, const char* fmt, ...) {
    // Without a handle there is nowhere to format or store the text, so the return code passes
    // straight through unrecorded.
    if (env == NULL) {
        return rc;
    }
    VORN_FORMAT_INTO(env->msg, fmt);
    return report(&env->diag, env->msgLog, env->msg, file, line, func, rc, sqlstate, native);
}

SQLRETURN _DbcFail(DbcHandle* dbc, const char* file, int line, const char* func, SQLRETURN rc,
                   const char* sqlstate, int32_t native, const char* fmt, ...) {
    if (dbc == NULL) {
        return rc;
    }
    VORN_FORMAT_INTO(dbc->msg, fmt);
    return report(&dbc->diag, dbc->msgLog, dbc->msg, file, line, func, rc, sqlstate, native);
}

SQLRETURN _StmtFail(StmtHandle* stmt, const char* file, int line, const char* func, SQLRETURN rc,
                    const char* sqlstate, int32_t native, const char* fmt, ...) {
    if (stmt == NULL) {
        return rc;
    }
    VORN_FORMAT_INTO(stmt->msg, fmt);
    return report(&stmt->diag, stmt->msgLog, stmt->msg, file, line, func, rc, sqlstate, native);
}

SQLRETURN _DbcClientFail(DbcHandle* dbc, const char* file, int line, const char* func,
                         const char* fmt, ...) {
    if (dbc == NULL) {
        return SQL_ERROR;
    }
    VORN_FORMAT_INTO(dbc->msg, fmt);
    // The result is always SQL_ERROR. If the record already holds a real diagnostic, its state and
    // message stay, and only the buffer and the logs get the new text; otherwise the general state
    // is set with native code 0.
    return report(&dbc->diag, dbc->msgLog, dbc->msg, file, line, func, SQL_ERROR,
                  _DiagHolds(&dbc->diag) ? NULL : SQLSTATE_GENERAL, 0);
}

SQLRETURN _StmtClientFail(StmtHandle* stmt, const char* file, int line, const char* func,
                          const char* fmt, ...) {
    if (stmt == NULL) {
        return SQL_ERROR;
    }
    VORN_FORMAT_INTO(stmt->msg, fmt);
    return report(&stmt->diag, stmt->msgLog, stmt->msg, file, line, func, SQL_ERROR,
                  _DiagHolds(&stmt->diag) ? NULL : SQLSTATE_GENERAL, 0);
}

bool _StmtColumnInRange(StmtHandle* stmt, const char* file, int line, const char* func,
                        SQLUSMALLINT column, const char* shortPrefix) {
    if (stmt == NULL || stmt->extras == NULL) {
        return false;
    }
    // Columns are numbered from 1, so column 0 and any column past columnCount are rejected. With
    // 3 columns, column 4 gives "Range is 1 - 3".
    if (column >= 1 && column <= stmt->extras->columnCount) {
        return true;
    }
    // A caller-supplied prefix replaces the long message with the prefix followed by the column
    // number.
    if (shortPrefix != NULL) {
        _StmtFail(stmt, file, line, func, SQL_ERROR, SQLSTATE_BAD_COLUMN, 0, "%s%u", shortPrefix,
                  (unsigned)column);
    } else {
        _StmtFail(stmt, file, line, func, SQL_ERROR, SQLSTATE_BAD_COLUMN, 0,
                  "SQL_ERROR Column %d is out of range. Range is 1 - %zu", (int)column,
                  (size_t)stmt->extras->columnCount);
    }
    return false;
}
