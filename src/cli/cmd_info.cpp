#include <cstdio>

#include "cli/commands.h"

namespace trackette::cli {

int RunInfo(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "info: not built yet\n");
  return 1;
}

}  // namespace trackette::cli
