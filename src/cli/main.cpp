/*
 * Sets the message language before any command runs, then returns Main's status.
 */
#include "cli/Cli.h"
#include "platform/Catalogue.h"

int main(int argc, char** argv) {
  plova::UseLanguage(plova::SystemLanguage());
  return plova::cli::Main(argc, argv);
}
