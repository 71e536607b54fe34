// Where the game's own sound files are found.
#pragma once

#include <filesystem>

namespace host {

// The sound folder: `../share/kvarnbol` beside the executable's folder once installed,
// otherwise the executable's own folder (a build tree). Never the current folder.
std::filesystem::path soundFolder(const std::filesystem::path& executableDir);

} // namespace host
