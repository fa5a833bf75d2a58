// tesbatch: fires a network without a display and writes what was asked.
#include <cstdio>
#include <span>
#include <string>

#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "platform/app.h"
#include "platform/midi_device.h"

int main(int argc, char** argv) {
  using namespace tes::batch;
  BatchOptions options;
  std::string error;
  const std::span<const char* const> args(const_cast<const char* const*>(argv) + (argc > 0 ? 1 : 0),
                                          argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
  if (!parse_Options(args, options, error)) {
    std::fprintf(stderr, "tesbatch: %s\n%s", error.c_str(), usage_Text().c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(usage_Text().c_str(), stdout);
    return kExitOk;
  }
  if (options.version) {
    std::printf("tesbatch %s\n", TES_VERSION);
    return kExitOk;
  }
  // Qt sees the program name only: every argument is the runner's.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  if (!plat::init_Application(qtArgc, qtArgv, true)) {
    std::fprintf(stderr, "tesbatch: the platform could not be started\n");
    return kExitFailed;
  }
  if (options.listOutputs) {
    for (const std::string& output : plat::midi_ListOutputs()) std::printf("%s\n", output.c_str());
    plat::shutdown_Application();
    return kExitOk;
  }
  const int status = run_Batch(options);
  plat::shutdown_Application();
  return status;
}
