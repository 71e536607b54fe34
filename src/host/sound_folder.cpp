/*
 * Both lookups test the installed path first and otherwise return a path beside the program
 * without checking that it exists.
 */
#include "host/sound_folder.h"

#include "sound/engine.h"

#ifndef KVARNBOL_SOUND_FROM_PROGRAM
#error "KVARNBOL_SOUND_FROM_PROGRAM: the install's path from the program's folder to its sounds"
#endif
#ifndef KVARNBOL_MODULE_FROM_PROGRAM
#error "KVARNBOL_MODULE_FROM_PROGRAM: the install's path from the program's folder to its sound module"
#endif

namespace host {

std::filesystem::path soundFolder(const std::filesystem::path& executableDir)
{
    // With an error code passed, a path that cannot be examined counts as absent instead of
    // throwing.
    std::error_code ec;
    const auto installed = executableDir / KVARNBOL_SOUND_FROM_PROGRAM;
    // Normalizing is purely textual: /usr/bin/../share/kvarnbol becomes /usr/share/kvarnbol, with
    // symbolic links left unresolved.
    if (std::filesystem::is_directory(installed, ec))
        return installed.lexically_normal();
    return executableDir;
}

std::filesystem::path soundModule(const std::filesystem::path& executableDir)
{
    std::error_code ec;
    const auto installed = executableDir / KVARNBOL_MODULE_FROM_PROGRAM / sound::ModuleFile;
    // A directory of that name does not count.
    if (std::filesystem::is_regular_file(installed, ec))
        return installed.lexically_normal();
    return executableDir / sound::ModuleFile;
}

} // namespace host
