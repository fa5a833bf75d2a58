// A JACK MIDI monitor: a client with one MIDI input that records every
// message arriving there with its frame and the time of that frame. The
// JACK tests and the playback benchmark listen with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct MidiArrival {
  std::int64_t frame = 0;   // JACK frame time of the message
  std::int64_t timeNs = 0;  // that frame on clock_Ns()
  std::uint32_t message = 0;
};
constexpr std::size_t kMonitorLimit = 1u << 16;  // later arrivals are not kept

// Opens a client of this name on the running JACK server (never starting
// one) with the input port "in". False with the reason in `error`.
bool jackMonitor_Open(const std::string& clientName, std::string& error);
void jackMonitor_Close();
// The input's full name ("client:in").
std::string jackMonitor_PortName();
// Connects an output port (its full name) to the monitor's input.
bool jackMonitor_Connect(const std::string& outputPort);
// What has arrived so far, in order.
std::vector<MidiArrival> jackMonitor_Arrivals();
// Waits until at least `count` messages have arrived or `timeoutMs` passed.
bool jackMonitor_WaitFor(std::size_t count, int timeoutMs);
int jackMonitor_SampleRate();
int jackMonitor_PeriodFrames();

}  // namespace plat
