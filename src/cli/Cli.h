#pragma once

namespace plova::cli {

// plova-cli's entry: returns the process exit status.
int Main(int argc, char** argv);

}  // namespace plova::cli
