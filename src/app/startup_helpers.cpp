// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup_helpers.h"

#include <QCoreApplication>
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QStandardPaths>
#include <QWidget>

#include "app/error_report.h"
#include "filelist/file_list.h"
#include "filelist/file_path.h"
#include "split/base/i18n.h"

#include <sys/stat.h>

namespace lattisaw {

// QDir::separator() gives the native separator, so the helpers below join and test paths with the
// same character that QDir::toNativeSeparators writes.
QChar pathSeparator() { return QDir::separator(); }

bool fileExists(const QString& path)
{
    // A path holding a NUL character cannot reach the file system whole, so it is refused before
    // any lookup, as is an empty one.
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    // A valid modification time means the lookup succeeded, so a folder counts as well as a file.
    return QFileInfo(path).lastModified().isValid();
}

bool isListedFile(const QString& path)
{
    const QFileInfo info(path);
    // QFileInfo follows a link, so a link to a plain file is listed; hidden is judged by the name
    // alone.
    return info.isFile() && !info.fileName().startsWith(QLatin1Char('.'));
}

bool isListedFile(const FilePath& path)
{
    // stat on the path's native bytes follows links like the QString overload, so both overloads
    // agree on a link to a plain file.
    struct stat st {};
    return ::stat(path.native().constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           !path.fileName().startsWith(QLatin1Char('.'));
}

void applySkin(QWidget* window, const QString& programFolder)
{
    const QString skinPath = programFolder + QStringLiteral("/x/o.cjs");
    if (!isListedFile(skinPath))
        return;

    // Fills the widget's own background role with the palette's button colour; without autofill
    // the new colour would not be painted.
    const auto paintButtonFace = [](QWidget* w) {
        QPalette palette = w->palette();
        palette.setColor(w->backgroundRole(), palette.color(QPalette::Button));
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    };
    paintButtonFace(window);
    // findChildren reaches every descendant, not only direct children, but only the four kinds
    // tested here are painted.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        const bool intrinsic = qobject_cast<QGroupBox*>(child) || qobject_cast<QLabel*>(child) ||
                               child->inherits("QRadioButton") || child->inherits("QCheckBox");
        if (intrinsic)
            paintButtonFace(child);
    }

    QFile sheet(skinPath);
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(skinPath), sheet.errorString()));
    const QByteArray text = sheet.readAll();
    // Checked again after readAll, since a read can fail after the open succeeded.
    if (sheet.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(skinPath), sheet.errorString()));
    window->setStyleSheet(QString::fromUtf8(text));
}

QString applicationTitle(const QString& productName)
{
    QString title = productName;
    // At least one word goes whenever the name holds a blank: 'Log File Splitter' gives 'Log File'
    // (8 characters) and stops; once no blank is left the loop stops even above 40.
    do {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        title.truncate(blank);
    } while (title.size() > 40);
    return title;
}

QString desktopFolder(const QString& desktop, const QString& home)
{
    // A desktop that is not an existing folder falls back to home, which is checked only for
    // emptiness.
    QString folder = (!desktop.isEmpty() && QFileInfo(desktop).isDir()) ? desktop : home;
    if (folder.isEmpty())
        throw Failure(QCoreApplication::translate("lattisaw::MainWindow", "The desktop folder could not be found."));
    // Native separators first, so the trailing check sees them: '/home/u' gives '/home/u/', and a
    // folder already ending in one keeps just that one.
    folder = QDir::toNativeSeparators(folder);
    if (!folder.endsWith(pathSeparator()))
        folder += pathSeparator();
    return folder;
}

QString desktopFolder()
{
    return desktopFolder(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), QDir::homePath());
}

bool listContainsText(const FileList& list, const QString& text)
{
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.rowText(row) == text)
            return true;
    return false;
}

QString absoluteFolderText(const QString& typed, const QString& home)
{
    // Only this check trims; any other text is used as typed.
    if (typed.trimmed().isEmpty())
        return QString();
    const QChar sep = pathSeparator();
    QString base = home;
    // Trailing separators go but a lone root stays: home '/home/u/' gives base '/home/u', and home
    // '/' stays '/', so the last join adds no second separator.
    while (base.size() > 1 && base.endsWith(sep))
        base.chop(1);
    if (typed == QLatin1String("~"))
        return base;
    // '~/logs' gives '/home/u/logs'; '~name' is no home form here and falls through to be joined
    // to home as a relative path.
    if (typed.startsWith(QLatin1Char('~')) && typed.size() > 1 && typed[1] == sep)
        return base + typed.mid(1);
    if (QDir::isAbsolutePath(typed))
        return typed;
    return base.endsWith(sep) ? base + typed : base + sep + typed;
}

void setUpEngineMessages(const QString& programFolder, const QString& language)
{
    // The window's texts are UTF-8 whatever the locale's character set.
    bindMessages(QFile::encodeName(programFolder).toStdString(), "UTF-8");
    followWindowLanguage(language.toStdString());
}

}  // namespace lattisaw
