/*
 * Keeps the query client's current diagnostic (native code, SQLSTATE, message) and copies it into
 * the fixed-size record an ODBC handle holds. set is the common store, masking secrets in each
 * message it receives; setCallError and setException build their texts and hand them to set, while
 * setServiceError writes its prefixed message itself. fillDiagRecordFrom copies whatever is
 * current, so the latest setter call wins.
 */
#include "DiagInfo.h"

#include <string.h>

#include <new>

#include "RestMessage.h"
#include "SecretMask.h"

#define DIAG_SERVICE_PREFIX "VKL Service response: "

DiagInfo::DiagInfo() : code(0), sqlstate("00000"), message("VKL ODBC Success.") {}

void DiagInfo::set(int32_t newCode, const char* newSqlstate, const char* newMessage) {
    code = newCode;
    // A NULL SQLSTATE is stored as empty; a NULL message keeps the previous one.
    sqlstate = newSqlstate != NULL ? newSqlstate : "";
    // Masked as it enters: the record is read after the connection, and
    // with it the secrets it registered, may be gone.
    if (newMessage != NULL) {
        message = navixMaskSecrets(newMessage);
    }
}

void DiagInfo::setServiceError(const char* text) {
    code = 4;
    sqlstate = "01000";
    if (text != NULL) {
        message = std::string(DIAG_SERVICE_PREFIX) + navixRefusalText(text);
    }
}

void DiagInfo::setCallError(const navixrest::CallError& error, bool connecting) {
    switch (error.kind) {
    // The same failure maps to a different SQLSTATE depending on whether the connection is being
    // opened.
    case navixrest::CallError::TRANSPORT:
        set(error.code, connecting ? "08001" : "08S01",
            ("VKL ODBC Communication link failure: " + error.text + " (host " + error.host + ")")
                .c_str());
        break;
    case navixrest::CallError::IDENTITY_REFUSED:
        set(error.code, "HY000", ("VKL ODBC System ERROR. " + error.text).c_str());
        break;
    case navixrest::CallError::SETTING:
        set(error.code, connecting ? "08001" : "HY000", error.text.c_str());
        break;
    case navixrest::CallError::UNREADABLE:
        set(DIAG_CODE_UNREADABLE, "HY000",
            ("VKL ODBC Unreadable service answer: " + error.text).c_str());
        break;
    // Any other kind, NONE included, gets native code 1 and the generic text.
    default:
        set(1, "HY000", "VKL ODBC System ERROR.");
        break;
    }
}

void DiagInfo::setException(const std::exception& e) {
    // dynamic_cast also catches types derived from bad_alloc.
    if (dynamic_cast<const std::bad_alloc*>(&e) != NULL) {
        set(1, "HY001", "VKL ODBC Memory allocation error.");
    } else {
        set(1, "HY000", (std::string("VKL ODBC System ERROR. ") + e.what()).c_str());
    }
}

void fillDiagRecordFrom(const DiagInfo& info, DiagRecord* record) {
    // A NULL record is ignored.
    if (record == NULL) {
        return;
    }
    record->nativeCode = info.code;
    // strncpy pads the rest of each field with NULs; the last byte is the
    // terminator that a full-length text needs.
    strncpy(record->sqlState, info.sqlstate.c_str(), DIAG_SQLSTATE_SIZE - 1);
    record->sqlState[DIAG_SQLSTATE_SIZE - 1] = '\0';
    strncpy(record->message, info.message.c_str(), DIAG_MESSAGE_SIZE - 1);
    record->message[DIAG_MESSAGE_SIZE - 1] = '\0';
}
