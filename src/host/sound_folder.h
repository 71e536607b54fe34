// Where the game's own sound files are found.
#pragma once

#include <filesystem>

namespace host {

// The sound folder: the install's sound folder, at the path from the program's folder to it
// that the build was configured with (`../share/kvarnbol`, `../share/games/kvarnbol`…), if
// it exists; otherwise the executable's own folder (a build tree). Never the current folder.
std::filesystem::path soundFolder(const std::filesystem::path& executableDir);
// The sound module's file: in the install's private library folder, at the path from the
// program's folder that the build was configured with, if it is there; otherwise beside the
// executable (a build tree).
std::filesystem::path soundModule(const std::filesystem::path& executableDir);

} // namespace host
