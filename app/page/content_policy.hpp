#pragma once
// The page's content-security policy and its per-load nonces.

#include <string>
#include <string_view>

namespace zenvara_app::page {

/// 128 bits from the system's random source, in base64: a CSP nonce.
std::string make_nonce();

/// The policy with `nonce` admitted for scripts and styles. The nonce goes
/// into the "script-src" and "style-src" directives; a missing directive is
/// first made from the sources of "default-src", which it stood for, so
/// nothing else changes. A directive that allows 'unsafe-inline' is left
/// alone: browsers ignore 'unsafe-inline' once a nonce is present, so the
/// nonce would block the inline styles that the policy means to allow.
std::string policy_with_nonce(std::string_view policy, std::string_view nonce);

/// `document` with every occurrence of `placeholder` replaced by `nonce`.
std::string replace_placeholder(std::string_view document, std::string_view placeholder,
                                std::string_view nonce);

}  // namespace zenvara_app::page
