// The JACK line of the playback benchmark, on its own. The default run
// plays 20 s of music; TES_PLAYBACK_BENCH_SECONDS=N plays N seconds.
#include <cstdio>
#include <cstdlib>

#include "platform/app.h"
#include "playback_jack.h"

int main(int argc, char** argv) {
  if (!plat::init_Application(argc, argv, true)) return 2;
  double seconds = 20;
  if (const char* env = std::getenv("TES_PLAYBACK_BENCH_SECONDS"); env && std::atof(env) > 0) seconds = std::atof(env);
  const std::string line = tesbench::playback_JackLine(seconds);
  if (line.empty())
    std::printf("playback jack: skipped (no JACK server could be started)\n");
  else
    std::printf("%s\n", line.c_str());
  plat::shutdown_Application();
  return 0;
}
