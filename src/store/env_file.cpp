/*
 * Reads and edits the KEY=value text of the environment file line by line. Lookups take the first
 * line of the key whose value is not empty. Edits rebuild the text from its lines, so every kept
 * line ends with a line feed, even when the input's last line did not.
 */
#include "store/env_file.h"

#include "platform/platform.h"
#include "state/locations.h"

namespace {

// Calls visit(line) for each line without its line feed.
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  // An empty text visits no line, and a final line feed adds no empty line: "A=1\n" visits only
  // "A=1".
  while (!text.empty()) {
    std::size_t feed = text.find('\n');
    visit(text.substr(0, feed));
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
  }
}

bool line_has_key(std::string_view line, std::string_view key) {
  // The key must be followed at once by '=': for key A, "A=" matches while "AB=1" and " A=1" do
  // not.
  return line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=';
}

}  // namespace

std::string env_file_path() {
  env_file_text path;
  env_file_path(path);
  return path.c_str();
}

bool env_file_read(std::string& text) {
  std::string path = env_file_path();
  heap_text content = read_file(path.c_str());
  text = content ? content.get() : "";
  // An absent file counts as read with empty text; only a present, unreadable one gives false.
  return content || !platform_exists_not_dir(path.c_str());
}

std::string env_text_value(std::string_view text, std::string_view key) {
  std::string found;
  for_each_line(text, [&](std::string_view line) {
    // Lines are skipped only once a non-empty value is found, so "K=" then "K=x" yields x.
    if (!found.empty() || !line_has_key(line, key)) return;
    std::string_view value = line.substr(key.size() + 1);
    // An all-blank value becomes empty, since find_last_not_of then gives npos and npos + 1 is 0.
    found = value.substr(0, value.find_last_not_of(" \t\r") + 1);
  });
  return found;
}

std::string env_text_set(std::string_view text, std::string_view key, std::string_view value) {
  // A line break inside the value would start a line of its own.
  std::string clean(value.substr(0, value.find_first_of("\r\n")));
  std::string out;
  bool placed = false;
  for_each_line(text, [&](std::string_view line) {
    if (line_has_key(line, key)) {
      if (placed) return;
      placed = true;
      out.append(key).append("=").append(clean).append("\n");
      return;
    }
    out.append(line).append("\n");
  });
  if (!placed) out.append(key).append("=").append(clean).append("\n");
  return out;
}

std::string env_text_unset(std::string_view text, std::string_view key) {
  std::string out;
  for_each_line(text, [&](std::string_view line) {
    if (!line_has_key(line, key)) out.append(line).append("\n");
  });
  return out;
}
