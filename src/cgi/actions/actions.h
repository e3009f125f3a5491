// The actions, one file each. Every action writes exactly one response and returns the process
// exit status. The actions that change the node get their admitted body from the routing table.
#pragma once

#include "text/fixed_text.h"

struct change_body;
struct request;

// The `error` member of a tool's answer, as the actions keep it.
using tool_error_text = fixed_text<512>;

int action_status();
int action_start();
int action_cancel();
int action_finish(const request& req);
int action_refresh();
int action_accounts();
int action_logout(const change_body& body);
int action_select(const change_body& body);
int action_projects();
int action_project(const change_body& body);
