// tesbatch: fires a network without a display and writes what was asked.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "platform/app.h"
#include "platform/command_line.h"
#include "platform/midi_device.h"

namespace {

// Every output is complete and the platform is shut down: the libraries'
// own teardown (the synthesizers' sound fonts, Qt's statics) changes
// nothing any more and takes longer than the rest of a short render. Leak
// checks want the full exit.
int quick_Exit(int status) {
#if defined(__SANITIZE_ADDRESS__)
  return status;
#else
  std::fflush(nullptr);
  std::_Exit(status);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tes::batch;
  plat::set_ProgramName("tesbatch");
  BatchOptions options;
  std::string error;
  if (!parse_Options(plat::arguments_Of(argc, argv), options, error)) {
    plat::say_Usage(error);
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
  prepare_Render(options);
  // Qt sees the program name only: every argument is the runner's.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  if (!plat::init_Application(qtArgc, qtArgv, true, true)) {
    plat::say_Error("the platform could not be started");
    return kExitFailed;
  }
  if (options.listOutputs) {
    for (const std::string& output : plat::midi_ListOutputs()) std::printf("%s\n", output.c_str());
    plat::shutdown_Application();
    return kExitOk;
  }
  const int status = run_Batch(options);
  plat::shutdown_Application();
  return quick_Exit(status);
}
