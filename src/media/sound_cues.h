// Sound cues: short WAV files played as acoustic feedback. A cue blocks
// until it has finished; a missing file plays a short beep instead, and
// without an audio device nothing is heard.
#pragma once

#include <string>
#include <string_view>

namespace tes {

inline constexpr std::string_view cueHello = "teshello.wav";    // start-up
inline constexpr std::string_view cueCreate = "tescreat.wav";   // a module was created
inline constexpr std::string_view cueHelp = "tesbeep1.wav";     // help for the selected module
inline constexpr std::string_view cueDuplicate = "tesbeep3.wav";
inline constexpr std::string_view cueDelete = "tesbeep4.wav";   // delete or clear changed the workspace
inline constexpr std::string_view cueRefused = "tesuhuh.wav";   // a command was refused or cancelled

// The folder the cue files are taken from: the home folder's "sounds"
// folder once the shell has set it, before that the shipped data's.
void set_CueFolder(std::string_view folder);
std::string cue_Path(std::string_view name);

// Plays the cue file of that name to its end. The result of the playback is
// ignored: a cue never stops what the program is doing.
void playCue(std::string_view name);

}  // namespace tes
