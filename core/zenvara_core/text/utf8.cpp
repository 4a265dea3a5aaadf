/*
 * Measures, decodes, repairs, cuts and trims UTF-8 text. One strict check of a single sequence
 * underlies measuring, searching and repairing, and runs of ASCII are skipped ahead of it.
 * Whole-text validation goes to simdjson instead, so both must agree on what is well formed.
 * Decoding, cutting and counting look only at bit patterns and rely on the caller for valid text.
 * Nothing is kept between calls.
 */
#include "zenvara_core/text/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <simdjson.h>

namespace zenvara_core::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed sequence at `i`, or 0 when the bytes there are
// ill-formed; then `*bad` is the length of the maximal ill-formed prefix.
std::size_t sequence_length(const unsigned char* p, std::size_t size, std::size_t i, std::size_t* bad) {
  const unsigned char lead = p[i];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;    // no overlong forms
    if (lead == 0xED) high = 0x9F;   // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;    // no overlong forms
    if (lead == 0xF4) high = 0x8F;   // nothing above U+10FFFF
  } else {
    *bad = 1;
    return 0;
  }
  // Only the byte after the lead has a narrowed range; the rest are 80..BF.
  for (std::size_t k = 1; k < length; ++k) {
    // The length test comes first, so a sequence cut off by the end of the text is never read past
    // it. For E2 82 followed by "A" the loop fails at k = 2, so two bytes form one bad prefix; for
    // ED A0 80 it fails at k = 1, and A0 and 80 are then judged separately.
    if (i + k >= size || p[i + k] < low || p[i + k] > high) {
      *bad = k;
      return 0;
    }
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// Returns the index of the first non-ASCII byte from `i` on, or `size`. Eight bytes are tested at
// once by their high bits; a block with one set is left to the byte loop, which finds the exact
// place.
std::size_t ascii_run(const unsigned char* p, std::size_t size, std::size_t i) {
  while (i + 8 <= size) {
    std::uint64_t word;
    // Copying avoids an unaligned read through a cast pointer; byte order does not matter to the
    // mask.
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < size && p[i] < 0x80) ++i;
  return i;
}

// Index of the first ill-formed byte, or `size`.
std::size_t first_invalid(const unsigned char* p, std::size_t size) {
  std::size_t i = 0;
  while (true) {
    i = ascii_run(p, size, i);
    if (i == size) return size;
    std::size_t bad = 0;
    const std::size_t length = sequence_length(p, size, i, &bad);
    if (length == 0) return i;
    i += length;
  }
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

std::size_t utf8_sequence_length(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t bad = 0;
  return sequence_length(bytes_of(text), text.size(), 0, &bad);
}

char32_t decode_utf8(std::string_view sequence) {
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended where char is
  // signed.
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(sequence[i])); };
  switch (sequence.size()) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    // E2 80 A8 gives 2 << 12, 0 << 6 and 0x28, which is U+2028.
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  }
}

bool is_valid_utf8(std::string_view bytes) {
  // The vectorised check: whole documents pass through here.
  return simdjson::validate_utf8(bytes.data(), bytes.size());
}

std::size_t find_invalid_utf8(std::string_view bytes) {
  const std::size_t i = first_invalid(bytes_of(bytes), bytes.size());
  return i == bytes.size() ? std::string_view::npos : i;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  const auto* p = bytes_of(bytes);
  const std::size_t size = bytes.size();
  std::size_t i = first_invalid(p, size);
  // Valid text is copied as it is; only damaged text pays for the piecewise rebuild.
  if (i == size) return std::string(bytes);

  std::string out;
  // A replacement takes three bytes and may stand for a single one, so the result can outgrow the
  // input; the extra eighth is headroom, not a limit.
  out.reserve(size + size / 8);
  out.append(bytes.substr(0, i));
  while (i < size) {
    const std::size_t run_end = ascii_run(p, size, i);
    out.append(bytes.substr(i, run_end - i));
    i = run_end;
    if (i == size) break;
    std::size_t bad = 0;
    const std::size_t length = sequence_length(p, size, i, &bad);
    if (length != 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      // `bad` is at least 1 whenever the length is 0, so each pass moves forward.
      i += bad;
    }
  }
  return out;
}

std::size_t utf8_cut(std::string_view text, std::size_t max_bytes) {
  if (max_bytes >= text.size()) return text.size();
  // Here the limit is below the size, so `text[cut]` exists. In "aé€" a limit of 5 lands on the
  // last byte of "€" and steps back over 5 and 4 to its lead byte at 3.
  std::size_t cut = max_bytes;
  while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
  return cut;
}

std::size_t utf8_characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return !is_continuation(static_cast<unsigned char>(c)); }));
}

std::size_t unicode_space_length(std::string_view text) {
  const auto b = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) return 3;
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (const std::size_t n = unicode_space_length(text)) text.remove_prefix(n);
  while (!text.empty()) {
    std::size_t n = 0;
    for (std::size_t k = 1; k <= 3 && k <= text.size(); ++k) {
      // A space is recognised only from its first byte, so suffixes of one to three bytes are
      // tried, and one counts only when the space fills it exactly. U+3000 at the end matches at k
      // = 3.
      if (unicode_space_length(text.substr(text.size() - k)) == k) {
        n = k;
        break;
      }
    }
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace zenvara_core::text
