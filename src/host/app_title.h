// The application title, derived from the running executable's file name.
#pragma once

#include <QString>

namespace host {

// "ABC.DEF.EXE" -> "Abc": the name without its folder, cut before its first ".", every
// character after the first in lower case.
QString applicationTitle(const QString& executablePath);

} // namespace host
