// The host's start-up sequence.
#pragma once

namespace app_lib {

// Everything the program does; returns the process exit status. Fatal start-up failures end in
// status 101 after one line on standard error; bad command-line options in status 2.
int run(int argc, char** argv);

}  // namespace app_lib
