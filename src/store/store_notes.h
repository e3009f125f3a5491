// What a store has to tell the user beside its result (a warning, a file left alone), in words.
// Stores return these; only the commands print.
#pragma once

#include <string>
#include <vector>

using store_notes = std::vector<std::string>;
