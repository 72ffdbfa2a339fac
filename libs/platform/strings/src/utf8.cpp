#include "orvl/platform/strings/utf8.hpp"

#include <cstdint>

namespace orvl::platform {
namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length a lead byte announces and the range its second byte must fall in; the narrower ranges after
// E0, ED, F0 and F4 are what exclude overlong forms, surrogates and values above U+10FFFF. Length 0: the
// byte begins no sequence (a continuation byte, C0, C1, F5..FF).
struct Lead {
  std::size_t length;
  unsigned char second_lo, second_hi;
};

Lead lead_of(unsigned char b0) {
  if (b0 < 0x80) return {1, 0, 0};
  if (b0 >= 0xC2 && b0 <= 0xDF) return {2, 0x80, 0xBF};
  if (b0 == 0xE0) return {3, 0xA0, 0xBF};
  if (b0 == 0xED) return {3, 0x80, 0x9F};
  if (b0 >= 0xE1 && b0 <= 0xEF) return {3, 0x80, 0xBF};
  if (b0 == 0xF0) return {4, 0x90, 0xBF};
  if (b0 == 0xF4) return {4, 0x80, 0x8F};
  if (b0 >= 0xF1 && b0 <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

}  // namespace

Utf8Char decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char b0 = byte(0);
  const Lead lead = lead_of(b0);
  if (lead.length == 1) return {b0, 1, true};
  if (lead.length == 0) return {kReplacementCharacter, 1, false};
  char32_t cp = b0 & (lead.length == 2 ? 0x1Fu : lead.length == 3 ? 0x0Fu : 0x07u);
  for (std::size_t k = 1; k < lead.length; ++k) {
    if (at + k >= text.size()) return {kReplacementCharacter, k, false};
    const unsigned char b = byte(k);
    const bool fits = k == 1 ? b >= lead.second_lo && b <= lead.second_hi : is_continuation(b);
    if (!fits) return {kReplacementCharacter, k, false};
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {cp, lead.length, true};
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII runs are the common case in every caller.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(bytes, i);
    if (!c.valid) return false;
    i += c.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = decode_utf8(bytes, i);
    if (c.valid) {
      out.append(bytes.substr(i, c.length));
    } else {
      out.append(kReplacementUtf8);
    }
    i += c.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
  const auto put = [&](std::uint32_t b) { out += static_cast<char>(b); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

std::size_t utf8_char_start(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  // A sequence is at most four bytes, so its lead byte is at most three bytes back; a continuation byte
  // further from one stands alone. The lead's sequence may also end before `offset`.
  std::size_t lead = offset;
  while (lead > 0 && offset - lead < 3 && is_continuation(static_cast<unsigned char>(text[lead]))) --lead;
  if (is_continuation(static_cast<unsigned char>(text[lead]))) return offset;
  return decode_utf8(text, lead).length > offset - lead ? lead : offset;
}

std::vector<std::size_t> utf8_char_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  starts.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); i += decode_utf8(text, i).length) starts.push_back(i);
  return starts;
}

}  // namespace orvl::platform
