// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/file_path.h"

#include <QFile>
#include <QUrl>

#include <dirent.h>
#include <optional>
#include <sys/stat.h>

#include "split/base/paths.h"

namespace lattisaw {

FilePath FilePath::fromNative(const QByteArray& bytes) { return FilePath(bytes); }

FilePath FilePath::fromNative(const std::string& bytes) { return FilePath(QByteArray::fromStdString(bytes)); }

FilePath FilePath::fromDisplay(const QString& path) { return FilePath(QFile::encodeName(path)); }

FilePath FilePath::fromUrl(const QUrl& url)
{
    // A URL naming no local file yields an empty FilePath, which addDropped skips.
    if (!url.isLocalFile())
        return {};
    // toLocalFile() would decode the escapes as UTF-8 and lose the bytes of
    // a name that is not; the escaped form keeps them.
    return FilePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString FilePath::display() const { return QFile::decodeName(m_bytes); }

QString FilePath::fileName() const { return QFile::decodeName(QByteArray::fromStdString(fileNamePart(toStdString()))); }

FilePath FilePath::folder() const { return fromNative(folderOfInput(toStdString())); }

namespace {

// lstat does not follow links, so a dangling symbolic link still counts as existing.
bool exists(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

/// The entry of folder whose display form is name, when exactly one is.
std::optional<QByteArray> entryShownAs(const QByteArray& folder, const QString& name)
{
    // An empty folder means the current directory, used for the first name of a relative path.
    DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir)
        return std::nullopt;
    std::optional<QByteArray> found;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray bytes(entry->d_name);
        if (QFile::decodeName(bytes) == name) {
            found = bytes;
            ++matches;
        }
    }
    ::closedir(dir);
    // Two entries with one display form, such as different undecodable bytes both shown as U+FFFD,
    // are ambiguous, so neither is chosen.
    return matches == 1 ? found : std::nullopt;
}

}  // namespace

FilePath resolveShownPath(const QString& shown)
{
    QByteArray encoded = QFile::encodeName(shown);
    // The whole path already names something as encoded, so no name-by-name lookup is needed.
    if (shown.isEmpty() || exists(encoded))
        return FilePath::fromNative(encoded);
    // Name by name: keep what exists, look up what does not.
    const QChar sep = QLatin1Char(nativeSeparator);
    // A leading separator gives an empty first name: "/a/b" splits into "", "a", "b".
    const QStringList names = shown.split(sep);
    QByteArray path;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The separator goes in before each later name even when the previous name was empty, so
        // "/a" builds "/" then "/a".
        if (i > 0)
            path += nativeSeparator;
        const QString& name = names[i];
        if (name.isEmpty())
            continue;
        const QByteArray plain = QFile::encodeName(name);
        if (exists(path + plain)) {
            path += plain;
            continue;
        }
        // The folder is the path so far without its trailing separator, except that the root "/"
        // is kept whole.
        const QByteArray folder = i == 0 ? QByteArray() : (path.size() > 1 ? path.chopped(1) : path);
        const std::optional<QByteArray> entry = entryShownAs(folder, name);
        // One name with no unique match abandons the lookup and returns the whole shown path
        // plainly encoded.
        if (!entry)
            return FilePath::fromNative(encoded);
        path += *entry;
    }
    // Every name either existed as encoded or matched exactly one entry.
    return FilePath::fromNative(path);
}

}  // namespace lattisaw
