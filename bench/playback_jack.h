// Playback timing where it arrives: a piece played through the JACK MIDI
// output into a receiving JACK client, each message's frame stamp against
// the ideal frame of its deadline.
#pragma once

#include <string>

namespace tesbench {

// Starts a JACK server of its own (dummy back end, 48 kHz, 256 frames),
// plays `seconds` of music through the virtual port and returns
// "playback jack: events=N max_us=X p99_us=Y drift_us=Z period_frames=P";
// empty when jackd is not installed or the server does not start (the
// reason then goes to standard error).
std::string playback_JackLine(double seconds);

}  // namespace tesbench
