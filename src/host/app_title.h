// The application title, derived from the running executable's file name.
#pragma once

#include <QString>

namespace host {

// "ABC.DEF.EXE" -> "Abc", "kvarnbol" -> "Kvarnbol": the name without its folder, cut
// before its first ".", the first character in capitals and the rest in lower case.
QString applicationTitle(const QString& executablePath);

} // namespace host
