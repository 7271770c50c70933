// A modal error box without an owner window, kept above other windows; returns when the
// user dismisses it. Text that is empty or not UTF-8 is shown as "启动失败".
#pragma once

#include <string>

// False when no box could be shown (no display).
bool showErrorMessageBox(const std::string& caption, const std::string& text);
