#pragma once
// Stored texts (names and comments read from a file) made safe to print on a terminal.
#include <string>

namespace plova::cli {

// The display form of stored bytes (UTF-8 as it is, else decoded from Big5), with control
// characters, which could move the cursor or restyle the terminal, written as \xNN (C0 and DEL)
// or \u00NN (C1).
std::string ShownText(const std::string& stored);

}  // namespace plova::cli
