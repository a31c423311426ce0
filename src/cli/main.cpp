/*
 * Passes the command line to plova::cli::Main and returns its result as the exit status.
 */
#include "cli/Cli.h"

int main(int argc, char** argv) { return plova::cli::Main(argc, argv); }
