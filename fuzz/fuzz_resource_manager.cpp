// The Resource Manager's answers, as a hostile server may shape them: a page of the project list,
// a permission answer and a refusal. Whatever arrives, reading it ends; a listed project has a
// valid id and a name fit for a terminal; the listing never grows past its cap; a page token and
// an activation address are plain visible text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_utf8.h"
#include "oauth/resource_manager.h"
#include "oauth/server_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr long statuses[] = {400, 401, 403, 404, 429, 500};
  long status = statuses[data[0] % 6];
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);

  // A listing already near its cap, and an empty one.
  for (std::size_t already : {std::size_t{0}, rm_project_limit - 1}) {
    std::vector<cloud_project> projects(already, cloud_project{"seed-project", "Seed"});
    std::string next;
    bool read = rm_read_project_page(body, projects, next);
    FUZZ_CHECK(projects.size() <= rm_project_limit);
    if (!read) continue;
    FUZZ_CHECK(next.empty() || server_token_is_clean(next));
    for (std::size_t i = already; i < projects.size(); ++i) {
      FUZZ_CHECK(project_id_is_valid(projects[i].project_id));
      FUZZ_CHECK(utf8_well_formed(projects[i].name));
      FUZZ_CHECK(!holds_control_or_separator(projects[i].name));
    }
  }

  static_cast<void>(rm_read_use_permission(body));

  rm_result refusal = rm_read_refusal(status, body);
  FUZZ_CHECK(refusal.outcome != rm_outcome::ok && refusal.outcome != rm_outcome::unreachable);
  FUZZ_CHECK(refusal.detail.size() <= 200);
  FUZZ_CHECK(utf8_well_formed(refusal.detail) && !holds_control_or_separator(refusal.detail));
  if (!refusal.activation_url.empty()) {
    FUZZ_CHECK(refusal.outcome == rm_outcome::service_disabled);
    FUZZ_CHECK(refusal.activation_url.starts_with("https://") &&
               server_token_is_clean(refusal.activation_url));
  }
  if (refusal.outcome == rm_outcome::service_disabled) FUZZ_CHECK(status == 403);
  return 0;
}
