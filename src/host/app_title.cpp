#include "host/app_title.h"

#include <QCoreApplication>
#include <QFile>
#include <cwchar>
#include <filesystem>
#include <system_error>

namespace host {
namespace {

// Decodes bytes in the locale's character encoding (LC_CTYPE), one replacement character
// for every byte that does not start a character there.
QString fromLocaleBytes(std::string_view bytes)
{
    QString out;
    std::mbstate_t state{};
    while (!bytes.empty()) {
        wchar_t c = 0;
        const std::size_t n = std::mbrtowc(&c, bytes.data(), bytes.size(), &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
            out += QChar::ReplacementCharacter;
            state = {};
            bytes.remove_prefix(1);
            continue;
        }
        const char32_t code = static_cast<char32_t>(c);
        out += QString::fromUcs4(&code, 1);
        bytes.remove_prefix(n);
    }
    return out;
}

} // namespace

QString applicationTitle(std::string_view executablePath)
{
    std::string_view name = executablePath;
    if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    name = name.substr(0, name.find('.'));
    const QString title = fromLocaleBytes(name);
    if (title.isEmpty())
        return title;
    const qsizetype first = title.front().isHighSurrogate() ? 2 : 1;
    return title.left(first) + title.mid(first).toLower();
}

std::string executablePath(const char* argv0)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !self.empty())
        return self.native();
    // Without /proc: Qt's own search, which finds a bare argv[0] along the PATH.
    const QByteArray found = QFile::encodeName(QCoreApplication::applicationFilePath());
    if (!found.isEmpty())
        return found.toStdString();
    return argv0 ? argv0 : "";
}

} // namespace host
