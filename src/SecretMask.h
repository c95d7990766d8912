// Secrets never leave the driver in text. Every log entry, diagnostic
// message and message-log line passes navixMaskSecrets, which knows the
// secrets of every open connection (registered through NavixSecretSet) and
// shows each of them as "****".
#ifndef VORN_SECRET_MASK_H
#define VORN_SECRET_MASK_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What a secret shows as.
#define NAVIX_SECRET_MASK "****"

// The most bytes of a peer's refusal text that a diagnostic message or a log
// line keeps, the "…" that marks a cut included.
const size_t kNavixRefusalTextLimit = 1000;

// `text` with every registered secret, and every non-empty text of `extra`,
// replaced by "****": in its raw bytes and in any JSON escaping of it ("\"",
// "\\", "\/", "\n", "\u00e9" in either case, surrogate pairs, escaped and
// raw characters mixed). Occurrences that overlap or touch become one "****".
// A caller that keeps only the head of the result passes its length as
// `limit`: masking then stops once the result is longer than that, and the
// rest of the text is left out.
std::string navixMaskSecrets(std::string_view text, const std::vector<std::string>& extra = {},
                             size_t limit = std::string::npos);

// A peer's refusal text as a diagnostic or log line keeps it: masked first,
// then, when longer than kNavixRefusalTextLimit bytes, cut at a UTF-8
// character boundary with "…" appended, within that limit.
std::string navixRefusalText(std::string_view text);

// The user information of a proxy text ("user:password" of
// "http://user:password@host:port"), or "" when it has none. libcurl sends
// it to the proxy; it is a secret.
std::string navixProxyUserInfo(std::string_view proxy);

// The secrets that navixMaskSecrets knows while this set lives: the ones a
// connection holds (password, secret key, tokens, proxy user information).
// The texts are counted process-wide, so a secret that two connections share
// stays known until the last of them lets it go.
class NavixSecretSet {
  public:
    NavixSecretSet() {}
    ~NavixSecretSet();
    NavixSecretSet(const NavixSecretSet&) = delete;
    NavixSecretSet& operator=(const NavixSecretSet&) = delete;

    // An empty text is no secret and is not added.
    void add(const std::string& secret);
    // Undoes one add of the text; a text this set does not hold is ignored.
    void remove(const std::string& secret);

  private:
    std::vector<std::string> held_;
};

#endif
