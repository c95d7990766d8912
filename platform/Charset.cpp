// UTF-8 <-> ANSI code page conversion through iconv, with UTF-32 in between.
//
// The UTF-8 side is decoded and encoded here rather than by iconv so that
// ill-formed input from the service becomes U+FFFD instead of stopping the
// conversion, while the application's ill-formed input is refused with its
// offset; iconv only handles the code-page side, and a character it cannot
// map becomes "?".
#include "Charset.h"

#include <errno.h>
#include <limits.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

namespace {

const uint32_t kReplacement = 0xFFFD;

bool isUtf8Name(const char* name) {
    return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0;
}

// Decodes len bytes of UTF-8; each maximal ill-formed subpart becomes U+FFFD.
// With badOffset given, the first ill-formed subpart stops the decoding
// instead: false, with its offset.
bool decodeUtf8(const unsigned char* s, size_t len, std::vector<uint32_t>& out, size_t* badOffset) {
    size_t i = 0;
    while (i < len) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int need;
        uint32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;
        bool ok = true;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            cp = c & 0x0F;
            if (c == 0xE0) lo = 0xA0; // no overlong forms
            if (c == 0xED) hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            cp = c & 0x07;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F; // nothing above U+10FFFF
        } else {
            need = 0;
            cp = 0;
            ok = false;
        }
        size_t j = i + 1;
        for (int k = 0; ok && k < need; ++k, ++j) {
            unsigned char l = (k == 0) ? lo : 0x80;
            unsigned char h = (k == 0) ? hi : 0xBF;
            if (j >= len || s[j] < l || s[j] > h) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        if (!ok && badOffset != NULL) {
            *badOffset = i;
            return false;
        }
        out.push_back(ok ? cp : kReplacement);
        i = j;
    }
    return true;
}

void encodeUtf8(const std::vector<uint32_t>& cps, std::string& out) {
    for (uint32_t cp : cps) {
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out += (char)cp;
        } else if (cp < 0x800) {
            out += (char)(0xC0 | (cp >> 6));
            out += (char)(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += (char)(0xE0 | (cp >> 12));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        } else {
            out += (char)(0xF0 | (cp >> 18));
            out += (char)(0x80 | ((cp >> 12) & 0x3F));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        }
    }
}

// UTF-32 in host order; glibc knows it as "UTF-32LE" on this platform.
const char* kWide = "UTF-32LE";

enum Decoded { DECODED, UNKNOWN_CODE_PAGE, INVALID_SEQUENCE };

// len code-page bytes to code points. A byte sequence that the code page does
// not define, or one cut short at the end, stops it with its offset.
Decoded decodeCodePage(const char* src, size_t len, const char* codePage,
                       std::vector<uint32_t>& out, size_t* badOffset) {
    iconv_t cd = iconv_open(kWide, codePage);
    if (cd == (iconv_t)-1) {
        return UNKNOWN_CODE_PAGE;
    }
    char* in = const_cast<char*>(src);
    size_t inLeft = len;
    uint32_t chunk[256];
    Decoded result = DECODED;
    while (inLeft > 0) {
        char* o = (char*)chunk;
        size_t oLeft = sizeof(chunk);
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.insert(out.end(), chunk, chunk + (sizeof(chunk) - oLeft) / 4);
        if (r == (size_t)-1 && errno != E2BIG) {
            // EILSEQ, or EINVAL: a sequence cut short by the end of the text.
            *badOffset = (size_t)(in - src);
            result = INVALID_SEQUENCE;
            break;
        }
    }
    iconv_close(cd);
    return result;
}

// The code page's form of "?", its default character.
std::string defaultCharacter(const char* codePage) {
    std::string q = "?";
    iconv_t cd = iconv_open(codePage, "ASCII");
    if (cd == (iconv_t)-1) {
        return q;
    }
    char in[1] = {'?'};
    char* ip = in;
    size_t inLeft = 1;
    char buf[16];
    char* op = buf;
    size_t oLeft = sizeof(buf);
    if (iconv(cd, &ip, &inLeft, &op, &oLeft) != (size_t)-1 && op != buf) {
        q.assign(buf, op - buf);
    }
    iconv_close(cd);
    return q;
}

// Code points to code-page bytes; unmappable characters become "?".
bool encodeCodePage(const std::vector<uint32_t>& cps, const char* codePage, std::string& out) {
    iconv_t cd = iconv_open(codePage, kWide);
    if (cd == (iconv_t)-1) {
        return false;
    }
    char* in = (char*)cps.data();
    size_t inLeft = cps.size() * 4;
    char chunk[1024];
    std::string fallback;
    while (inLeft > 0) {
        char* o = chunk;
        size_t oLeft = sizeof(chunk);
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(chunk, sizeof(chunk) - oLeft);
        if (r != (size_t)-1 || errno == E2BIG) {
            continue;
        }
        if (errno != EILSEQ) { // cannot happen with whole code points; stop cleanly
            break;
        }
        if (fallback.empty()) {
            fallback = defaultCharacter(codePage);
        }
        out += fallback;
        in += 4;
        inLeft -= 4;
    }
    // Return a stateful encoding to its initial shift state.
    for (;;) {
        char* o = chunk;
        size_t oLeft = sizeof(chunk);
        size_t r = iconv(cd, NULL, NULL, &o, &oLeft);
        out.append(chunk, sizeof(chunk) - oLeft);
        if (r != (size_t)-1 || errno != E2BIG) {
            break;
        }
    }
    iconv_close(cd);
    return true;
}

int deliver(const std::string& text, char* dst, size_t dstSize) {
    if (text.size() >= dstSize || text.size() > (size_t)INT_MAX) {
        return CHARSET_NO_ROOM;
    }
    memcpy(dst, text.data(), text.size());
    dst[text.size()] = '\0';
    return (int)text.size();
}

// The locale name that setlocale(LC_CTYPE, "") would use.
std::string localeNameFromEnvironment() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* n : names) {
        const char* v = getenv(n);
        if (v != NULL && v[0] != '\0') {
            return v;
        }
    }
    return "";
}

bool iconvKnows(const std::string& codePage) {
    iconv_t cd = iconv_open(kWide, codePage.c_str());
    if (cd == (iconv_t)-1) {
        return false;
    }
    iconv_close(cd);
    return true;
}

} // namespace

std::string charsetActiveAnsiName() {
    std::string name = localeNameFromEnvironment();
    if (name.empty() || name == "C" || name == "POSIX") {
        return "UTF-8";
    }
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        size_t at = name.find('@', dot);
        std::string codeset =
            name.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
        if (isUtf8Name(codeset.c_str())) {
            return "UTF-8";
        }
        if (!codeset.empty() && iconvKnows(codeset)) {
            return codeset;
        }
    }
    // A name without a usable code set: ask the locale data without touching
    // the process's locale.
    locale_t loc = newlocale(LC_CTYPE_MASK, name.c_str(), (locale_t)0);
    if (loc != (locale_t)0) {
        std::string codeset = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
        if (!codeset.empty() && codeset != "ANSI_X3.4-1968" && !isUtf8Name(codeset.c_str()) &&
            iconvKnows(codeset)) {
            return codeset;
        }
    }
    return "UTF-8";
}

int charsetConvertFromUTF8(const char* src, size_t srcLen, char* dst, size_t dstSize,
                           const char* codePage) {
    if (src == NULL || dst == NULL || codePage == NULL) {
        return CHARSET_NO_ROOM;
    }
    std::vector<uint32_t> cps;
    decodeUtf8((const unsigned char*)src, srcLen, cps, NULL);
    std::string out;
    if (isUtf8Name(codePage)) {
        encodeUtf8(cps, out);
    } else if (!encodeCodePage(cps, codePage, out)) {
        return CHARSET_NO_CODE_PAGE;
    }
    return deliver(out, dst, dstSize);
}

int charsetConvertToUTF8(const char* src, size_t srcLen, char* dst, size_t dstSize,
                         const char* codePage, size_t* badOffset) {
    if (src == NULL || dst == NULL || codePage == NULL) {
        return CHARSET_NO_ROOM;
    }
    size_t bad = 0;
    std::vector<uint32_t> cps;
    if (isUtf8Name(codePage)) {
        if (!decodeUtf8((const unsigned char*)src, srcLen, cps, &bad)) {
            if (badOffset != NULL) *badOffset = bad;
            return CHARSET_INVALID_TEXT;
        }
    } else {
        Decoded d = decodeCodePage(src, srcLen, codePage, cps, &bad);
        if (d == UNKNOWN_CODE_PAGE) {
            return CHARSET_NO_CODE_PAGE;
        }
        if (d == INVALID_SEQUENCE) {
            if (badOffset != NULL) *badOffset = bad;
            return CHARSET_INVALID_TEXT;
        }
    }
    std::string out;
    encodeUtf8(cps, out);
    return deliver(out, dst, dstSize);
}

int ConvertUTF82ANSI(const char* src, size_t srcLen, char* dst, size_t dstSize) {
    if (src == NULL || dst == NULL) {
        return CHARSET_NO_ROOM;
    }
    return charsetConvertFromUTF8(src, srcLen, dst, dstSize, charsetActiveAnsiName().c_str());
}

int ConvertANSI2UTF8(const char* src, size_t srcLen, char* dst, size_t dstSize, size_t* badOffset) {
    if (src == NULL || dst == NULL) {
        return CHARSET_NO_ROOM;
    }
    return charsetConvertToUTF8(src, srcLen, dst, dstSize, charsetActiveAnsiName().c_str(),
                                badOffset);
}
