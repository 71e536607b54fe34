#include "host/sound_folder.h"

#ifndef KVARNBOL_SOUND_FROM_PROGRAM
#error "KVARNBOL_SOUND_FROM_PROGRAM: the install's path from the program's folder to its sounds"
#endif

namespace host {

std::filesystem::path soundFolder(const std::filesystem::path& executableDir)
{
    std::error_code ec;
    const auto installed = executableDir / KVARNBOL_SOUND_FROM_PROGRAM;
    if (std::filesystem::is_directory(installed, ec))
        return installed.lexically_normal();
    return executableDir;
}

std::filesystem::path executableDir(const char* argv0)
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && self.is_absolute())
        return self.parent_path();
    // Without /proc: the path the program was started by, made absolute against the
    // folder it was started in.
    const std::filesystem::path started = argv0 ? argv0 : "";
    return std::filesystem::absolute(started, ec).lexically_normal().parent_path();
}

} // namespace host
