// One run of the headless runner: start the system, load the network, fire
// it, write the outputs, shut down.
#pragma once

#include "batch/batch_options.h"

namespace tes::batch {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Starts loading the sound font a --wav render will use, so that it loads
// while the platform and the system start. Call it before anything else.
void prepare_Render(const BatchOptions& options);

// The platform must be started. Returns the exit status.
int run_Batch(const BatchOptions& options);

}  // namespace tes::batch
