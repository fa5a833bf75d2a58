// One run of the headless runner: start the system, load the network, fire
// it, write the outputs, shut down.
#pragma once

#include "batch/batch_options.h"

namespace tes::batch {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The platform must be started. Returns the exit status.
int run_Batch(const BatchOptions& options);

}  // namespace tes::batch
