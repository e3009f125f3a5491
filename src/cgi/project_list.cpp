// The project list: every member of the tool's answer checked and written anew, so nothing of the
// tool's output reaches the client unread.
#include "cgi/project_list.h"

#include "cgi/tool_answer.h"
#include "text/json_reader.h"

namespace {

// Google names a project in at most 30 characters; longer names are not a project's.
constexpr std::size_t project_name_limit_bytes = 255;
using project_name_text = fixed_text<project_name_limit_bytes + 2>;

// The empty word is one of the known sources, so an answer whose source is empty still passes
// project_source_is_known.
constexpr std::string_view project_sources[] = {"",     "operator", "kept",  "client",
                                                "only", "none",     "chosen"};

// Returning false does not skip this entry: object_list_write then fails, and the whole list is
// refused rather than shown without it.
bool project_write(const char* start, const char* end, buf& document) {
  project_name_text id;
  project_name_text name;
  json_str_field(start, end, "project_id", id);
  json_str_field(start, end, "name", name);
  if (!project_id_is_acceptable(id.view()) || name.view().size() > project_name_limit_bytes) {
    return false;
  }
  // Control bytes below 0x20 and DEL refuse the name; bytes of 0x80 and above pass, so UTF-8 names
  // are kept.
  for (char c : name.view()) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  buf_adds(document, "{\"project_id\":");
  buf_json(document, id.c_str());
  buf_adds(document, ",\"name\":");
  buf_json(document, name.c_str());
  buf_adds(document, "}");
  return true;
}

}  // namespace

bool project_id_is_acceptable(std::string_view id) {
  // The length test runs first, so front() is never read on an empty id. For example "my-app-42"
  // passes, while "-abcdef" and "My-app" fail.
  if (id.size() < project_id_min_bytes || id.size() > project_id_max_bytes || id.front() == '-') {
    return false;
  }
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool project_source_is_known(std::string_view source) {
  for (std::string_view known : project_sources) {
    if (source == known) return true;
  }
  return false;
}

bool project_list_write(const char* line, const char* end, buf& document) {
  project_name_text selected;
  project_name_text source;
  json_str_field(line, end, "selected", selected);
  json_str_field(line, end, "source", source);
  // An empty selected means no project is chosen and is written as the empty string; a non-empty
  // one must be a valid id.
  if (!selected.empty() && !project_id_is_acceptable(selected.view())) return false;
  if (!project_source_is_known(source.view())) return false;
  buf_adds(document, "{\"ok\":true,\"selected\":");
  buf_json(document, selected.c_str());
  buf_adds(document, ",\"source\":");
  buf_json(document, source.c_str());
  buf_adds(document, ",\"projects\":");
  // Anything at the projects member other than an array of at most project_list_limit acceptable
  // objects refuses the whole document.
  if (!object_list_write(json_find_key(line, end, "projects"), end, project_list_limit, document,
                         project_write)) {
    return false;
  }
  buf_adds(document, "}\n");
  return true;
}
