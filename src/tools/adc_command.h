// The token tool's --write-adc: the node's account handed to Google's client libraries.
#pragma once

#include <string_view>

#include "tools/command_answer.h"

// path empty: where the libraries look by default.
command_answer token_cmd_write_adc(std::string_view path);
