// The application title, derived from the running executable's file name.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace host {

// "ABC.DEF.EXE" -> "Abc", "kvarnbol" -> "kvarnbol": the name without its folder, cut
// before its first ".", the first character unchanged and the rest in lower case. The
// path is raw bytes; the name is read in the locale's encoding, and a byte that is not
// part of a character there shows as U+FFFD.
QString applicationTitle(std::string_view executablePath);

// The running executable's path as bytes: /proc/self/exe, else as Qt finds it, else
// `argv0`. Needs the application object.
std::string executablePath(const char* argv0);

} // namespace host
