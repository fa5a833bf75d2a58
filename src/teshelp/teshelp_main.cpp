// teshelp: shows one help topic or one text file. The command line is the
// topic key or the file name, as tessar passes it ("teshelp mididump.txt").
#include <string>
#include <string_view>

#include "platform/app.h"
#include "teshelp/teshelp.h"

namespace {

constexpr std::string_view kAbout =
    "Shows one help topic (a module type's name, as in \"teshelp ToMidi\") or one text file\n"
    "(a name with a dot, as in \"teshelp mididump.txt\"). Space scrolls, q closes.\n"
    "It needs a display.\n";

}  // namespace

int main(int argc, char** argv) {
  return plat::run_DisplayProgram(argc, argv, "teshelp", "teshelp TOPIC|FILE", kAbout,
                                  [](const std::string& line) { return tes::teshelp::run_Teshelp(line, true); });
}
