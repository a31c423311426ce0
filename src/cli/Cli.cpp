#include "cli/Cli.h"

#include <cstdio>

namespace plova::cli {

int Main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs("usage: plova-cli COMMAND ...\n", stderr);
  return 2;
}

}  // namespace plova::cli
