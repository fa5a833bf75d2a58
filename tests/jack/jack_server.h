// A JACK server of the test's own: `jackd -n NAME -d dummy`, with a name no
// other run uses, selected for every client of this process through
// JACK_DEFAULT_SERVER, and stopped when the object goes.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/midi_jack_monitor.h"
#include "platform/system.h"

namespace jacktest {

inline bool jackd_Installed() { return !plat::find_OnPath("jackd").empty(); }

class JackServer {
 public:
  JackServer() {
    static int runs = 0;
    name_ = "tes-test-" + std::to_string(::getpid()) + "-" + std::to_string(++runs);
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Quiet: its banner would bury the test's own output.
      const std::string log = "/tmp/" + name_ + ".log";
      if (std::freopen(log.c_str(), "w", stdout) && std::freopen(log.c_str(), "a", stderr)) {
      }
      ::execlp("jackd", "jackd", "-n", name_.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~JackServer() {
    plat::jackMonitor_Close();
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::remove(("/tmp/" + name_ + ".log").c_str());
    ::unsetenv("JACK_DEFAULT_SERVER");
  }
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  const std::string& name() const { return name_; }

  // Waits (at most 15 s) until the server takes clients, by opening the
  // monitor on it.
  bool start_Monitor(const std::string& client) {
    std::string error;
    for (int tries = 0; tries < 150; ++tries) {
      if (pid_ <= 0) return false;
      if (::waitpid(pid_, nullptr, WNOHANG) != 0) {  // jackd gave up
        pid_ = -1;
        return false;
      }
      if (plat::jackMonitor_Open(client, error)) return true;
      plat::sleep_Ms(100);
    }
    return false;
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
};

}  // namespace jacktest
