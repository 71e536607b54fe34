#include "host/sound_folder.h"

namespace host {

std::filesystem::path soundFolder(const std::filesystem::path& executableDir)
{
    std::error_code ec;
    const auto installed = executableDir / ".." / "share" / "kvarnbol";
    if (std::filesystem::is_directory(installed, ec))
        return installed.lexically_normal();
    return executableDir;
}

} // namespace host
