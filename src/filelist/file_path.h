// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A file's path as the platform spells it: the bytes the file system takes.
/// Rows of the input-file list hold these from wherever they came (a folder
/// scan, a drop, a dialog) to the engine, so that a name that is not valid
/// in the locale's encoding still names its file; the text shown is only its
/// display form.

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <string>

class QUrl;

namespace lattisaw {

class FilePath {
public:
    FilePath() = default;
    static FilePath fromNative(const QByteArray& bytes);
    static FilePath fromNative(const std::string& bytes);
    /// A path known only as text (typed, or stored as text): its bytes in
    /// the locale's encoding.
    static FilePath fromDisplay(const QString& path);
    /// The path of a local file URL with its percent escapes taken as bytes
    /// (a file manager escapes the bytes of a name as they are); empty for a
    /// URL that names no local file.
    static FilePath fromUrl(const QUrl& url);

    const QByteArray& native() const { return m_bytes; }
    std::string toStdString() const { return m_bytes.toStdString(); }
    /// The path as shown: bytes that do not decode appear as U+FFFD.
    QString display() const;
    /// The last name, as shown.
    QString fileName() const;
    /// The folder it is in: "/" for a name in the root, "." for a bare name.
    FilePath folder() const;

    bool isEmpty() const { return m_bytes.isEmpty(); }
    friend bool operator==(const FilePath& a, const FilePath& b) { return a.m_bytes == b.m_bytes; }
    friend bool operator!=(const FilePath& a, const FilePath& b) { return !(a == b); }

private:
    explicit FilePath(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    QByteArray m_bytes;
};

/// The bytes of a path that a widget could only show as text: each name in
/// it that does not exist as its encoding is looked up among its folder's
/// entries by display form, and one that matches exactly one entry takes
/// that entry's bytes. So a file dialog's pick of "caf\uFFFD.txt" finds the
/// file whose name is the bytes "caf\xE9.txt". A path that exists as it is
/// encoded, or has no unique match, is encoded as shown.
FilePath resolveShownPath(const QString& shown);

}  // namespace lattisaw

Q_DECLARE_METATYPE(lattisaw::FilePath)
