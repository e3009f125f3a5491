/*
 * Percent-encodes and decodes URL text, builds query strings and form bodies one key=value pair at
 * a time, picks one value out of a query, takes the host from an http or https address and decides
 * whether a host names this machine. The encoding and pair-appending templates serve both
 * std::string and secret_string, and url_host feeds url_host_is_loopback wherever plain http has
 * to be allowed or refused.
 */
#include "net/url_text.h"

#include <charconv>

#include "text/chars.h"

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// Letters, digits and -._~ pass through as they are; every other byte, space, '+', '&' and '='
// included, is escaped.
bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

bool is_ipv4_loopback(std::string_view host) {
  int parts = 0;
  while (true) {
    std::size_t dot = host.find('.');
    std::string_view part = host.substr(0, dot);
    unsigned value = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || value > 255) {
      return false;
    }
    if (parts == 0 && value != 127) return false;
    ++parts;
    // The last part has no dot after it; a fifth part, as in "127.0.0.1.5", is still read and then
    // fails the count of four.
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// Walks the text once: "%41" becomes 'A' (4*16+1 = 65), while "%4" at the end or "%zz" is copied
// as it stands, since both following characters must lie inside the text and be hex digits.
std::string decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // '+' becomes a space only for form-style decoding; url_percent_decode keeps it.
    if (c == '+' && plus_is_space) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
               hex_digit_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

template <class Text>
void encode_into(Text& out, std::string_view text) {
  for (unsigned char c : text) {
    if (is_unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, then low: a space (0x20) becomes "%20" and '/' (0x2F) becomes "%2F".
      out += hex_digits[c >> 4];
      out += hex_digits[c & 15];
    }
  }
}

template <class Text>
void add_param(Text& out, std::string_view key, std::string_view value) {
  if (!out.empty() && out.back() != '?') out += '&';
  out += key;
  out += '=';
  encode_into(out, value);
}

}  // namespace

void url_encode_into(std::string& out, std::string_view text) {
  encode_into(out, text);
}

void url_add_param(std::string& out, std::string_view key, std::string_view value) {
  add_param(out, key, value);
}

void url_add_param(secret_string& out, std::string_view key, std::string_view value) {
  add_param(out, key, value);
}

std::string url_decode(std::string_view text) {
  return decode(text, true);
}

std::string url_percent_decode(std::string_view text) {
  return decode(text, false);
}

std::optional<std::string> url_query_value(std::string_view address, std::string_view key) {
  std::size_t question = address.find('?');
  // Without a '?', the whole text is read as a bare query; anything from '#' on is dropped.
  std::string_view query =
      question == std::string_view::npos ? address : address.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    std::size_t eq = pair.find('=');
    // The first pair whose undecoded key matches exactly wins, so a repeated key yields its first
    // value.
    if (pair.substr(0, eq) != key) continue;
    // A bare key with no '=' gives an empty value, which is not the same as an absent key
    // (nullopt).
    return url_decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
  }
  return std::nullopt;
}

std::string_view url_host(std::string_view address) {
  std::size_t scheme_end = address.find("://");
  // Only an http or https address with "://" has a host here; anything else yields empty, as does
  // an authority that holds user info.
  if (scheme_end == std::string_view::npos) return {};
  std::string_view scheme = address.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return {};
  std::string_view rest = address.substr(scheme_end + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return {};  // no user info in our addresses
  // An IPv6 literal keeps its brackets; with no closing ']', find gives npos, npos + 1 wraps to 0
  // and the host is empty.
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

bool url_host_is_loopback(std::string_view host) {
  // Compares exact text, so "LOCALHOST" and "localhost." do not count as loopback.
  return host == "localhost" || host == "::1" || host == "[::1]" || is_ipv4_loopback(host);
}
