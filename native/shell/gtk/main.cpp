/*
 * Hands the command line to the shell's run and exits with its result.
 */
#include "startup.h"

int main(int argc, char** argv) {
  return vexalune::shell::run(argc, argv);
}
