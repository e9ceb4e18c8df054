// The subcommands of trackette-cli. Each takes the arguments after its own name and returns the
// process exit status.
#pragma once

namespace trackette::cli {

int RunInfo(int argc, char** argv);
int RunCard(int argc, char** argv);

}  // namespace trackette::cli
