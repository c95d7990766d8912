#include "SecretMask.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include <boost/locale/utf.hpp>

namespace {

// One character of a secret: its bytes, and its code point for matching a
// JSON escape (-1 for a byte that is no UTF-8, which only matches itself).
struct Unit {
    std::string bytes;
    int32_t codePoint;
};
typedef std::vector<Unit> Target;

Target compile(const std::string& secret) {
    typedef boost::locale::utf::utf_traits<char> utf8;
    Target target;
    const char* p = secret.data();
    const char* const end = p + secret.size();
    while (p < end) {
        const char* start = p;
        const boost::locale::utf::code_point c = utf8::decode(p, end);
        if (c == boost::locale::utf::illegal || c == boost::locale::utf::incomplete) {
            p = start + 1;
            target.push_back(Unit{std::string(start, 1), -1});
        } else {
            target.push_back(Unit{std::string(start, p), static_cast<int32_t>(c)});
        }
    }
    return target;
}

// The code point of four hex digits, or -1.
int32_t hex4(std::string_view text, size_t at) {
    if (at + 4 > text.size()) return -1;
    uint32_t value = 0;
    const char* first = text.data() + at;
    const std::from_chars_result r = std::from_chars(first, first + 4, value, 16);
    return r.ptr == first + 4 && r.ec == std::errc() ? static_cast<int32_t>(value) : -1;
}

// The character that the JSON escape at text[at] ('\') stands for, and its
// length in `length`; -1 when there is no escape there.
int32_t readEscape(std::string_view text, size_t at, size_t& length) {
    length = 2;
    if (at + 1 >= text.size()) return -1;
    switch (text[at + 1]) {
    case '"':
    case '\\':
    case '/':
        return text[at + 1];
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'u':
        break;
    default:
        return -1;
    }
    const int32_t high = hex4(text, at + 2);
    length = 6;
    if (high >= 0xD800 && high <= 0xDBFF && text.substr(at + 6, 2) == "\\u") {
        const int32_t low = hex4(text, at + 8);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            length = 12;
            return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return high;
}

// Where an occurrence of the target that starts at `at` ends, or 0 when none
// starts there. A backslash of the secret may stand for itself or for an
// escape, so several ends can be reached at once; the furthest one counts.
size_t matchEnd(std::string_view text, size_t at, const Target& target) {
    if (text[at] != target[0].bytes[0] && text[at] != '\\') return 0;
    thread_local std::vector<size_t> ends, next;
    ends.assign(1, at);
    for (const Unit& unit : target) {
        next.clear();
        for (size_t pos : ends) {
            if (text.compare(pos, unit.bytes.size(), unit.bytes) == 0) {
                next.push_back(pos + unit.bytes.size());
            }
            size_t length = 0;
            if (unit.codePoint >= 0 && pos < text.size() && text[pos] == '\\' &&
                readEscape(text, pos, length) == unit.codePoint) {
                next.push_back(pos + length);
            }
        }
        if (next.empty()) return 0;
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        ends.swap(next);
    }
    return ends.back();
}

typedef std::vector<Target> Targets;

bool g_registryGone = false; // see registry()

// One registry for the whole process rather than a per-thread "current
// connection": a log line or diagnostic does not know its connection (the
// HTTP client, the message readers and the ODBC layer log without one), a
// connection may be used from several threads, and an application reads a
// failed connect's record after the connection is gone. Masking another
// connection's secret too costs nothing but a "****".
class Registry {
  public:
    void add(const std::string& secret) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (counts_[secret]++ == 0) rebuild();
    }
    void remove(const std::string& secret) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::map<std::string, int>::iterator it = counts_.find(secret);
        if (it == counts_.end()) return;
        if (--it->second == 0) {
            counts_.erase(it);
            rebuild();
        }
    }
    // The targets as they are now; masking works on them without the lock.
    std::shared_ptr<const Targets> snapshot() {
        std::lock_guard<std::mutex> lock(mutex_);
        return targets_;
    }

    ~Registry() { g_registryGone = true; }

  private:
    void rebuild() {
        std::shared_ptr<Targets> targets = std::make_shared<Targets>();
        for (const auto& kv : counts_)
            targets->push_back(compile(kv.first));
        targets_ = targets;
    }

    std::mutex mutex_;
    std::map<std::string, int> counts_;
    std::shared_ptr<const Targets> targets_;
};

// Destroyed with the library's statics (a library that is unloaded must
// not leave it behind); a static destructor that logs after that finds no
// registry, and there is no open connection left to mask.
Registry* registry() {
    static Registry instance;
    return g_registryGone ? nullptr : &instance;
}

} // namespace

std::string navixMaskSecrets(std::string_view text, const std::vector<std::string>& extra,
                             size_t limit) {
    Registry* const r = registry();
    const std::shared_ptr<const Targets> known = r != nullptr ? r->snapshot() : nullptr;
    std::vector<const Target*> targets;
    Targets extraTargets;
    for (const std::string& e : extra) {
        if (!e.empty()) extraTargets.push_back(compile(e));
    }
    for (const Target& t : extraTargets)
        targets.push_back(&t);
    if (known) {
        for (const Target& t : *known)
            targets.push_back(&t);
    }
    if (targets.empty()) {
        return std::string(text.substr(0, limit == std::string::npos ? limit : limit + 1));
    }
    const auto longest = [&](size_t at) {
        size_t best = 0;
        for (const Target* t : targets)
            best = std::max(best, matchEnd(text, at, *t));
        return best;
    };
    std::string out;
    size_t i = 0;
    while (i < text.size() && (limit == std::string::npos || out.size() <= limit)) {
        size_t end = longest(i);
        if (end == 0) {
            out += text[i++];
            continue;
        }
        // Occurrences that overlap or touch this one are masked with it, so
        // that no part of a secret shows beside the mask of another.
        for (size_t j = i + 1; j <= end && j < text.size(); ++j)
            end = std::max(end, longest(j));
        out += NAVIX_SECRET_MASK;
        i = end;
    }
    return out;
}

std::string navixRefusalText(std::string_view text) {
    static const char kEllipsis[] = "\xE2\x80\xA6"; // U+2026
    std::string masked = navixMaskSecrets(text, {}, kNavixRefusalTextLimit);
    if (masked.size() <= kNavixRefusalTextLimit) return masked;
    size_t cut = kNavixRefusalTextLimit - (sizeof kEllipsis - 1);
    // Back to the lead byte of a character cut in two (at most three steps).
    for (int k = 0; k < 3 && cut > 0 && (static_cast<unsigned char>(masked[cut]) & 0xC0) == 0x80;
         ++k)
        --cut;
    masked.resize(cut);
    return masked + kEllipsis;
}

std::string navixProxyUserInfo(std::string_view proxy) {
    const size_t scheme = proxy.find("://");
    const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    // The last "@", so that a password holding one is masked whole; an "@"
    // further on only masks more.
    const size_t at = proxy.rfind('@');
    if (at == std::string_view::npos || at < start) return std::string();
    return std::string(proxy.substr(start, at - start));
}

NavixSecretSet::~NavixSecretSet() {
    Registry* const r = registry();
    for (const std::string& s : held_) {
        if (r != nullptr) r->remove(s);
    }
}

void NavixSecretSet::add(const std::string& secret) {
    Registry* const r = registry();
    if (secret.empty() || r == nullptr) return;
    r->add(secret);
    held_.push_back(secret);
}

void NavixSecretSet::remove(const std::string& secret) {
    std::vector<std::string>::iterator it = std::find(held_.begin(), held_.end(), secret);
    if (it == held_.end()) return;
    if (Registry* const r = registry()) r->remove(secret);
    held_.erase(it);
}
