// The project list written anew from an arbitrary login CLI answer, and the project id check
// against a plain model: a list that is written is one JSON line of the documented form, holds no
// raw control byte and no more than the limit of projects.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cgi/project_list.h"
#include "fuzz_check.h"
#include "text/buf.h"

namespace {

bool model_id_acceptable(std::string_view id) {
  if (id.size() < 6 || id.size() > 30 || id[0] == '-') return false;
  return id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string_view::npos;
}

std::size_t count_of(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK((project_id_is_acceptable(input) != 0) == model_id_acceptable(input));

  buf document;
  if (!project_list_write(input.c_str(), input.c_str() + input.size(), document)) return 0;
  const std::string_view out(document.text(), static_cast<std::size_t>(document.len));
  FUZZ_CHECK(out.starts_with("{\"ok\":true,\"selected\":\""));
  FUZZ_CHECK(out.ends_with("]}\n"));
  FUZZ_CHECK(out.find('\n') == out.size() - 1);
  for (char c : out.substr(0, out.size() - 1)) {
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  }
  // Every project object opens with its id; a name holding the same text is escaped apart.
  FUZZ_CHECK(count_of(out, "{\"project_id\":\"") <= static_cast<std::size_t>(project_list_limit));
  return 0;
}
