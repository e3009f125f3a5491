// Seams that let the tool tests break a tool at a chosen point. They act only in builds that carry
// the test suites; elsewhere they do nothing.
#pragma once

#include <string_view>

// The tool tests prove that a run killed between writing and renaming leaves the old file whole.
// When LUMENHOLLOW_TEST_CRASH_BEFORE_RENAME names the file being replaced, the process aborts.
void crash_before_rename_for_testing(std::string_view path);
