/*
 * Splits a content-security policy into directives, admits a nonce for scripts and styles, and
 * joins the directives again; it also makes nonces and writes them into a document.
 * policy_with_nonce holds the directives in a vector that admit_nonce edits in place, so their
 * order is kept and new ones land at the end. One load needs the same nonce in its policy and its
 * document, or the nonce admits nothing.
 */
#include "page/content_policy.hpp"

#include <glib.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <random>
#include <vector>

#include "page/glib_ptr.hpp"
#include "zenvara_core/text/ascii.hpp"

namespace zenvara_app::page {
namespace {

std::string_view trim(std::string_view text) { return zenvara_core::text::trim(text, zenvara_core::text::kSpaceTab); }

struct Directive {
  std::string name;     // lower case, as written
  std::string sources;  // the rest of the directive, trimmed
};

std::vector<Directive> split_policy(std::string_view policy) {
  std::vector<Directive> directives;
  while (!policy.empty()) {
    const auto semicolon = policy.find(';');
    const auto text = trim(policy.substr(0, semicolon));
    policy =
        semicolon == std::string_view::npos ? std::string_view{} : policy.substr(semicolon + 1);
    // Doubled or trailing semicolons leave empty pieces, which are dropped: "default-src 'self' ;;
    // " yields one directive.
    if (text.empty()) continue;
    const auto space = text.find_first_of(" \t");
    Directive directive{std::string(text.substr(0, space)), ""};
    if (space != std::string_view::npos) directive.sources = std::string(trim(text.substr(space)));
    directives.push_back(std::move(directive));
  }
  return directives;
}

// Compares whole sources, not substrings; two blanks in a row give an empty piece, which matches
// no non-empty `wanted`.
bool has_source(std::string_view sources, std::string_view wanted) {
  while (!sources.empty()) {
    const auto space = sources.find_first_of(" \t");
    if (trim(sources.substr(0, space)) == wanted) return true;
    if (space == std::string_view::npos) break;
    sources.remove_prefix(space + 1);
  }
  return false;
}

// The pointer goes into the vector, so it holds only until the next push_back.
Directive* find(std::vector<Directive>& directives, std::string_view name) {
  for (auto& directive : directives) {
    if (directive.name == name) return &directive;
  }
  return nullptr;
}

void admit_nonce(std::vector<Directive>& directives, std::string_view name,
                 std::string_view nonce) {
  const std::string source = "'nonce-" + std::string(nonce) + "'";
  if (Directive* directive = find(directives, name)) {
    if (has_source(directive->sources, "'unsafe-inline'")) return;
    directive->sources += directive->sources.empty() ? source : " " + source;
    return;
  }
  // Without default-src nothing limits this kind of content, and a new
  // directive holding only the nonce would start to.
  const Directive* fallback = find(directives, "default-src");
  if (fallback == nullptr) return;
  // The new directive is built in full before the vector grows, so `fallback` is still valid when
  // its sources are read.
  directives.push_back(
      {std::string(name), fallback->sources.empty() ? source : fallback->sources + " " + source});
}

}  // namespace

std::string make_nonce() {
  std::array<std::byte, 16> random{};
  std::size_t filled = 0;
  while (filled < random.size()) {
    const auto got = getrandom(random.data() + filled, random.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Only kernels older than 3.17 lack getrandom; the library's device
      // reads the same kernel source through /dev/urandom.
      std::random_device device;
      // Goes on from `filled`, keeping the bytes that getrandom already gave.
      for (; filled < random.size(); ++filled)
        random[filled] = static_cast<std::byte>(device() & 0xff);
      break;
    }
    // getrandom may return fewer bytes than asked for; the loop then asks for the rest.
    filled += static_cast<std::size_t>(got);
  }
  GCharPtr text(g_base64_encode(reinterpret_cast<const guchar*>(random.data()), random.size()));
  return std::string(text.get());
}

std::string policy_with_nonce(std::string_view policy, std::string_view nonce) {
  auto directives = split_policy(policy);
  admit_nonce(directives, "script-src", nonce);
  admit_nonce(directives, "style-src", nonce);
  std::string out;
  for (const auto& directive : directives) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    if (!directive.sources.empty()) out += " " + directive.sources;
  }
  return out;
}

std::string replace_placeholder(std::string_view document, std::string_view placeholder,
                                std::string_view nonce) {
  // An empty placeholder would match at 0 every time and remove nothing, so the loop below would
  // never end.
  if (placeholder.empty()) return std::string(document);
  std::string out;
  out.reserve(document.size());
  while (true) {
    const auto at = document.find(placeholder);
    // With no match left, `at` is npos and this copies the whole remainder before the loop stops.
    out += document.substr(0, at);
    if (at == std::string_view::npos) break;
    out += nonce;
    document.remove_prefix(at + placeholder.size());
  }
  return out;
}

}  // namespace zenvara_app::page
