// Settings files, folders, program starts and the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// ---- settings ----------------------------------------------------------

// INI files: "[Section]" lines and "key=value" lines. Section and key names
// compare without regard to case.
std::string profile_String(const std::string& iniPath, std::string_view section,
                           std::string_view key, std::string_view fallback);
bool write_ProfileString(const std::string& iniPath, std::string_view section,
                         std::string_view key, std::string_view value);

// $XDG_CONFIG_HOME, else ~/.config.
std::string config_Dir();
// config_Dir()/tessar.ini.
std::string settings_Path();
// Where the shipped data lives: $TES_DATA_DIR when set, else
// ../share/tessarand beside the running program (an installed tree, moved
// or not), else the source tree's data folder of the build.
std::string data_Dir();
// <prefix> of the installed layout, wherever it was installed or moved to:
// the folder above the running program's <prefix>/bin. Empty when unknown.
std::string install_Prefix();
// A folder of this running program only, made on first use and removed by
// remove_PrivateDir (at shutdown).
std::string private_Dir();
// Whether private_Dir has made its folder: nothing of the run is there before.
bool private_DirMade();
void remove_PrivateDir();
// Removes the private folders that programs now dead left in the temporary
// folder (killed before their shutdown); those of running programs, of other
// users and of other machines stay. Returns how many went.
int remove_DeadPrivateDirs();
bool file_Exists(const std::string& path);
// The full path of a program found on PATH, or empty.
std::string find_OnPath(std::string_view program);

// ---- program starts ----------------------------------------------------

// Starts a program with its arguments, never through a shell. Returns false
// when it could not be started. With a start observer set, nothing is
// started: the observer is told instead and true is returned.
bool start_Program(const std::string& program, const std::vector<std::string>& args);
void set_StartObserver(std::function<void(const std::string&, const std::vector<std::string>&)> observer);

// ---- sound -------------------------------------------------------------

// Plays a WAV file (or any format libsndfile reads) to the end before it
// returns; a file that cannot be read plays a short built-in beep instead.
// False when no audio output could be opened (the program goes on
// silently). Headless nothing is played and true is returned; with a sound
// observer set, the observer is told the path instead of playing.
bool play_Sound(const std::string& path);
void set_SoundObserver(std::function<void(const std::string&)> observer);

// ---- clock -------------------------------------------------------------

// Milliseconds of a steady clock (wraps after 49 days, as 32-bit counts do).
std::uint32_t clock_Ms();
// Nanoseconds of the monotonic clock (CLOCK_MONOTONIC), for playback
// deadlines.
std::int64_t clock_Ns();
// Seconds since 1970 (for seeds).
std::int64_t time_Seconds();
// A test clock: clock_Ms() then returns the fake time, wait_ForMessage
// advances it instead of waiting, and sleep_Ms advances it.
void use_FakeClock(bool on, std::uint32_t startMs = 0);
void advance_FakeClock(std::uint32_t ms);
bool fake_Clock();
// Sleeps without handling messages.
void sleep_Ms(std::uint32_t ms);
// Sleeps until clock_Ns() reaches the deadline; the fake clock jumps there.
void sleep_UntilNs(std::int64_t deadlineNs);

}  // namespace plat
