// Text conversion between UTF-8 and the process's ANSI code page.
//
// The ANSI code page is the character set of the locale that the environment
// names (LC_ALL, then LC_CTYPE, then LANG), e.g. "de_DE.ISO-8859-1" gives
// ISO-8859-1. The C/POSIX locale, or no locale at all, means UTF-8. The
// process's own locale is never changed.
//
// Every text is given by pointer and length in bytes: a NUL inside it is a
// character like any other, and is converted with the rest. The converted
// text is written with a NUL after it; the result is its length (the NUL not
// counted), or one of the CHARSET_* codes below, and then nothing is written.
//
// The two directions differ where the text is not what its side says:
// - into UTF-8 (the application's text going to the service), a byte
//   sequence that the code page does not define (ill-formed UTF-8 when the
//   code page is UTF-8, a byte the code page leaves out, a double-byte
//   character cut short) is refused with CHARSET_INVALID_TEXT and its byte
//   offset: a replacement character in its place would be stored by the next
//   INSERT;
// - out of UTF-8 (the service's text going to the application), ill-formed
//   input becomes U+FFFD (or "?" where the target lacks it) and characters
//   that the target lacks become "?".
#ifndef VORN_PLATFORM_CHARSET_H
#define VORN_PLATFORM_CHARSET_H

#include <stddef.h>

#include <string>

enum CharsetResult {
    CHARSET_NO_ROOM = -1,      // a NULL argument, or dst cannot hold the text and its NUL
    CHARSET_NO_CODE_PAGE = -2, // iconv does not know the code page
    CHARSET_INVALID_TEXT = -3, // into UTF-8 only: see above; *badOffset says where
};

// The conversions with the ANSI code page as the environment names it now.
int ConvertUTF82ANSI(const char* src, size_t srcLen, char* dst, size_t dstSize);
int ConvertANSI2UTF8(const char* src, size_t srcLen, char* dst, size_t dstSize, size_t* badOffset);

// The iconv name of the ANSI code page as the environment names it now.
std::string charsetActiveAnsiName();

// The same conversions with the code page given by its iconv name
// (e.g. "CP1252", "ISO-8859-1", "KOI8-R", "UTF-8"). badOffset may be NULL.
int charsetConvertFromUTF8(const char* src, size_t srcLen, char* dst, size_t dstSize,
                           const char* codePage);
int charsetConvertToUTF8(const char* src, size_t srcLen, char* dst, size_t dstSize,
                         const char* codePage, size_t* badOffset);

#endif
