// Google's Cloud Resource Manager (v1), asked with an account's access token: which active
// projects the account sees, and whether it may bill calls to one. The base address is
// LUMENHOLLOW_RESOURCE_MANAGER_URL when set (tests point it at the stand-in), with the transport
// rules of every request the tools make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct cloud_project {
  std::string project_id;
  std::string name;
};

enum class rm_outcome {
  ok,
  denied,            // 403 or 404 other than below: the account cannot see the project
  service_disabled,  // the API is turned off in the client's project
  unreachable,       // no connection or no answer in time
  server_error,      // any other refusal, or an answer not in the described form
};

struct rm_result {
  rm_outcome outcome = rm_outcome::server_error;
  std::string detail;          // the server's words (fit for a terminal) or the transport's
  std::string activation_url;  // with service_disabled: Google's address that turns it on
};

// A large organisation holds thousands of projects: the listing stops at these.
inline constexpr std::size_t rm_project_limit = 500;
inline constexpr int rm_page_limit = 10;
inline constexpr int rm_page_size = 100;
inline constexpr std::int64_t rm_listing_limit_seconds = 30;

// What Google accepts as a project id: 6 to 30 of lower-case letters, digits and hyphens.
bool project_id_is_valid(std::string_view id);

// The parsing halves, on an answer's body. A page's projects with a valid id are appended (names
// cleaned of control characters and cut); false when the body is not a list answer or its page
// token is not plain text.
bool rm_read_project_page(std::string_view body, std::vector<cloud_project>& projects,
                          std::string& next_page_token);
// Whether a testIamPermissions answer grants serviceusage.services.use.
bool rm_read_use_permission(std::string_view body);
// What a refusal (any status but 200) means.
rm_result rm_read_refusal(long http_status, std::string_view body);

// The active projects the token's account sees, within the limits above.
rm_result rm_list_projects(std::string_view access_token, std::vector<cloud_project>& projects);
// Whether the token's account may bill calls to the project; denied when it cannot see it.
rm_result rm_check_use(std::string_view access_token, std::string_view project_id, bool& usable);
