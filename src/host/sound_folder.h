// Where the game's own sound files are found.
#pragma once

#include <filesystem>

namespace host {

// The sound folder: the install's sound folder, at the path from the program's folder to it
// that the build was configured with (`../share/kvarnbol`, `../share/games/kvarnbol`…), if
// it exists; otherwise the executable's own folder (a build tree). Never the current folder.
std::filesystem::path soundFolder(const std::filesystem::path& executableDir);

} // namespace host
