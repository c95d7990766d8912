/*
 * Keeps a bounded in-memory log of messages and mirrors each one as a line appended to a file. A
 * doubly linked list holds the messages. It has a reference count, a current position, and a free
 * function that the log replaces with one that releases a message's strings. Deleting an item
 * marks it first, moves the position away, and only then unlinks and frees it, so the visible
 * count is decremented once. A push drops the oldest message when the cap is reached, masks
 * secrets in the text, stores the copy, and then writes it to the file.
 */
#include "MsgLog.h"
#include "_ListLinks.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>

#include "SecretMask.h"

// ---- list -----------------------------------------------------------------

MsgList* msgListOpen(void) {
    MsgList* list = static_cast<MsgList*>(calloc(1, sizeof(MsgList)));
    if (list == NULL) {
        return NULL;
    }
    // The creator holds the one reference; msgListClose frees the items only when the count
    // reaches zero.
    list->refCount = 1;
    // Plain free suits data allocated with malloc; owners that store structured data must replace
    // it, as msgLogOpen does.
    list->freeFn = free;
    return list;
}

void msgListLink(MsgList* list, MsgListItem* item) {
    // Appends at the tail and makes the new item current, so the position follows the latest
    // append.
    item->list = list;
    item->next = NULL;
    item->prev = list->last;
    if (list->last != NULL) {
        list->last->next = item;
    } else {
        list->first = item;
    }
    list->last = item;
    // count tracks items not marked deleted, not the number of linked nodes.
    list->count++;
    list->current = item;
}

int msgListAppend(MsgList* list, void* data) {
    if (list == NULL) {
        return 0;
    }
    MsgListItem* item = static_cast<MsgListItem*>(calloc(1, sizeof(MsgListItem)));
    if (item == NULL) {
        return 0;
    }
    item->data = data;
    msgListLink(list, item);
    return 1;
}

int msgListVisible(const MsgListItem* item) {
    return item != NULL && !item->deleted;
}

// Skips marked items and never returns the starting item itself.
MsgListItem* msgListNextValid(MsgListItem* item) {
    if (item == NULL) {
        return NULL;
    }
    for (MsgListItem* it = item->next; it != NULL; it = it->next) {
        if (msgListVisible(it)) {
            return it;
        }
    }
    return NULL;
}

// Prefers the nearest visible item before the deleted one and falls back to the nearest after it.
// With items A, B(deleted), C, current moves from B to A; if A were also deleted it would move to
// C; with none visible it becomes NULL.
void msgListAdjustCurrent(MsgList* list) {
    if (list == NULL || list->current == NULL || !list->current->deleted) {
        return;
    }
    MsgListItem* from = list->current;
    for (MsgListItem* it = from->prev; it != NULL; it = it->prev) {
        if (msgListVisible(it)) {
            list->current = it;
            return;
        }
    }
    list->current = msgListNextValid(from);
}

void msgListFreeItem(MsgList* list, MsgListItem* item) {
    if (list == NULL || item == NULL) {
        return;
    }
    if (list->freeFn != NULL) {
        list->freeFn(item->data);
    }
    item->data = NULL;
    // A marked item was already subtracted by msgListDelete, so it is not counted down twice.
    if (!item->deleted) {
        list->count--;
    }
    _ListUnlink(item, &list->first, &list->last);
    // Only a removal of the current item moves the position; other items
    // leave it where it was.
    if (list->current == item) {
        list->current = item->prev != NULL ? item->prev : item->next;
    }
    free(item);
    // The neighbour chosen above may itself be marked, so the position is moved again to a visible
    // item.
    msgListAdjustCurrent(list);
}

int msgListDelete(MsgList* list) {
    if (list == NULL || list->current == NULL) {
        return 0;
    }
    MsgListItem* item = list->current;
    // Marking before the adjustment makes msgListAdjustCurrent move the position off this item;
    // msgListFreeItem then sees it already counted out.
    if (!item->deleted) {
        item->deleted = 1;
        list->count--;
    }
    msgListAdjustCurrent(list);
    msgListFreeItem(list, item);
    return 1;
}

int msgListClose(MsgList* list) {
    if (list == NULL) {
        return 0;
    }
    list->refCount--;
    if (list->refCount > 0) {
        return 1;
    }
    // Frees from the head until the list is empty; each call relinks first, and freeFn releases
    // every payload.
    while (list->first != NULL) {
        msgListFreeItem(list, list->first);
    }
    free(list);
    return 1;
}

// ---- log ------------------------------------------------------------------

void msgLogFreeMsg(void* message) {
    LogMessage* msg = static_cast<LogMessage*>(message);
    if (msg == NULL) {
        return;
    }
    free(msg->module);
    free(msg->function);
    free(msg->text);
    free(msg);
}

int msgLogOpen(MsgLog** log, const char* fileName) {
    if (log == NULL) {
        return 0;
    }
    *log = NULL;
    MsgLog* created = static_cast<MsgLog*>(calloc(1, sizeof(MsgLog)));
    if (created == NULL) {
        return 0;
    }
    // On failure the partial object is released and *log stays NULL, which was set above so
    // callers never see a stale pointer.
    created->programName = strdup(MSGLOG_PROGRAM_NAME);
    created->fileName = strdup(fileName != NULL ? fileName : MSGLOG_DEFAULT_FILE);
    if (created->programName == NULL || created->fileName == NULL) {
        free(created->programName);
        free(created->fileName);
        free(created);
        return 0;
    }
    // The log starts switched off: until on is set, pushes succeed without storing or writing
    // anything.
    created->cap = MSGLOG_CAP;
    created->on = 0;
    // Without a list the log still exists; its pushes then fail.
    created->list = msgListOpen();
    if (created->list != NULL) {
        created->list->freeFn = msgLogFreeMsg;
    }
    *log = created;
    return 1;
}

int msgLogClose(MsgLog* log) {
    if (log == NULL) {
        return 0;
    }
    msgListClose(log->list);
    free(log->programName);
    free(log->fileName);
    free(log);
    return 1;
}

int msgLogPop(MsgLog* log) {
    if (log == NULL) {
        return 0;
    }
    MsgList* list = log->list;
    if (list == NULL) {
        return 2;
    }
    // Pop always removes the oldest visible message, whatever the position was. It returns 2 when
    // there is nothing to remove, which is different from the 0 returned for a missing handle.
    list->current = list->first;
    if (list->current != NULL && list->current->deleted) {
        list->current = msgListNextValid(list->current);
    }
    if (list->current == NULL) {
        return 2;
    }
    msgListDelete(list);
    return 1;
}

// The file is named relative to whatever directory the application runs in,
// where anyone may have left a symbolic link (its lines would land in the
// link's target) or a FIFO (opening it would block the call). Neither is
// written to: the handle goes on without its file line.
static FILE* openLogFile(const char* name) {
    int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return NULL;
    }
    struct stat st;
    FILE* file = NULL;
    // Only a regular file is wrapped. For any other type, a failed fstat, or a failed fdopen, the
    // descriptor is closed here; once wrapped, fclose owns it.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        file = fdopen(fd, "a");
    }
    if (file == NULL) {
        close(fd);
    }
    return file;
}

int msgLogPush(MsgLog* log, const char* module, const char* function, int32_t line,
               int32_t severity, int32_t code, const char* text) {
    if (log == NULL || log->list == NULL) {
        return 0;
    }
    // While off, the call reports success before the arguments are even checked.
    if (!log->on) {
        return 1;
    }
    if (module == NULL || function == NULL || text == NULL) {
        return 0;
    }
    // With a cap of 3 and 3 stored messages, the oldest is removed first, so the count is back to
    // 3 after the append.
    if (log->list->count >= log->cap) {
        msgLogPop(log);
    }

    LogMessage* msg = static_cast<LogMessage*>(calloc(1, sizeof(LogMessage)));
    if (msg == NULL) {
        return 0;
    }
    msg->module = strdup(module);
    msg->function = strdup(function);
    // The file is a log like any other: no secret goes into it.
    try {
        // Only the masked copy is stored and written. An exception from masking or copying leaves
        // the text NULL, and the check below rejects the message.
        msg->text = strdup(navixMaskSecrets(text).c_str());
    } catch (const std::exception&) {
        msg->text = NULL;
    }
    if (msg->module == NULL || msg->function == NULL || msg->text == NULL) {
        msgLogFreeMsg(msg);
        return 0;
    }
    msg->line = line;
    msg->severity = severity;
    msg->code = code;

    // A message the list cannot hold is dropped whole, file line included,
    // so that the file never shows what the handle does not keep.
    if (!msgListAppend(log->list, msg)) {
        msgLogFreeMsg(msg);
        return 0;
    }
    if (log->fileName == NULL) {
        return 1;
    }
    FILE* file = openLogFile(log->fileName);
    if (file == NULL) {
        // The message is already in the list at this point, so a file that cannot be opened
        // returns 0 while the handle still keeps the entry.
        return 0;
    }
    fprintf(file, "[%s][%s][%s][%d]%s\n", log->programName, module, function, line, msg->text);
    fclose(file);
    return 1;
}
