// Routing: the page when the query names neither `action` nor `format`, else one action by name.
#include "cgi/dispatch.h"

#include <cstring>

#include "cgi/actions/actions.h"
#include "cgi/change_body.h"
#include "cgi/framing.h"
#include "cgi/messages.h"
#include "cgi/query.h"
#include "cgi/request.h"
#include "text/fixed_text.h"

namespace {

struct action_route {
  const char* name;
  // An action that changes the node is reached only by a POST of a JSON object, admitted here
  // before it runs; the others by any method, and no body is read for them here.
  bool changes_node;
  const char* invalid_body_detail;  // for a changing action: what its body should have held
  int (*run)(const request& req, const change_body& body);
};

// How each action is called from its row: with nothing, the request, or the admitted body.
template <int (*action)()>
int plain(const request&, const change_body&) {
  return action();
}
template <int (*action)(const request&)>
int with_request(const request& req, const change_body&) {
  return action(req);
}
template <int (*action)(const change_body&)>
int with_body(const request&, const change_body& body) {
  return action(body);
}

// An empty action (bare "action", "action=", or only `format`) asks for the status.
constexpr action_route action_routes[] = {
    {"", false, nullptr, plain<action_status>},
    {"status", false, nullptr, plain<action_status>},
    {"start", false, nullptr, plain<action_start>},
    {"cancel", false, nullptr, plain<action_cancel>},
    {"finish", false, nullptr, with_request<action_finish>},
    {"refresh", false, nullptr, plain<action_refresh>},
    {"accounts", false, nullptr, plain<action_accounts>},
    {"logout", true, detail_invalid_body, with_body<action_logout>},
    {"select", true, detail_invalid_body, with_body<action_select>},
    {"projects", false, nullptr, plain<action_projects>},
    {"project", true, detail_invalid_project_body, with_body<action_project>},
};

}  // namespace

int handle_request(const request& req) {
  if (!query_has(req.query, "action") && !query_has(req.query, "format")) {
    page_respond();
    return exit_ok;
  }

  fixed_text<64> action;
  get_query_val(req.query, "action", action);
  for (const action_route& route : action_routes) {
    if (std::strcmp(action.c_str(), route.name) != 0) continue;
    change_body body;
    if (route.changes_node && !change_body_take(req, route.invalid_body_detail, body)) {
      return exit_failure;
    }
    return route.run(req, body);
  }
  emit_error(http_not_found, reason_not_found, error_unknown_action, action.c_str());
  return exit_failure;
}
