// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_dialog_services.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

namespace lattisaw {

// The CR LF pairs are replaced before lone CRs; in the other order each pair would become two line
// breaks. For example, "a\r\nb\rc" becomes "a\nb\nc".
QString toDisplayLines(const QString& text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

// The fields are read in pairs of caption and patterns, and a last field with no partner is
// dropped. A caption's own trailing "(...)" is removed so the patterns are not shown twice. For
// example, "Text (*.txt)|*.txt;*.log|All|*.*" becomes "Text (*.txt *.log);;All (*)".
QString toQtNameFilters(const QString& filter)
{
    const QStringList fields = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        QStringList patterns = fields[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        QString caption = fields[i];
        caption.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)$")));
        entries << caption + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

void QtDialogServices::showMessage(QWidget* parent, const QString& title, const QString& text, Icon icon)
{
    // Only Icon::Warning gets an icon; any other value shows none.
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, title,
                    toDisplayLines(text), QMessageBox::Ok, parent);
    // Plain text, so text that looks like markup is shown as typed.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtDialogServices::askYesNo(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, toDisplayLines(text), QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

int QtDialogServices::askChoice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                                int defaultButton, int escapeButton)
{
    // Each button is added in order, so a button's place in `added` is its index in `buttons`. A
    // default or escape index outside the list is simply not set.
    QMessageBox box(QMessageBox::NoIcon, title, toDisplayLines(text), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton*> added;
    for (const QString& caption : buttons)
        added << box.addButton(caption, QMessageBox::ActionRole);
    if (defaultButton >= 0 && defaultButton < added.size())
        box.setDefaultButton(added[defaultButton]);
    if (escapeButton >= 0 && escapeButton < added.size())
        box.setEscapeButton(added[escapeButton]);
    box.exec();
    // If the box closed without one of the added buttons, indexOf gives -1 and the escape index
    // comes back as it was passed, even if it was out of range.
    const qsizetype pressed = added.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return pressed < 0 ? escapeButton : int(pressed);
}

QList<FilePath> QtDialogServices::openFiles(QWidget* parent, const QString& title, const QString& filter,
                                            const QString& folder)
{
    // The dialog hands back text; a name that is not valid in the locale's
    // encoding is found again by how it was shown.
    QList<FilePath> paths;
    // The dialog takes and gives forward slashes. Each result is turned back into native
    // separators before it is matched to a path. A cancelled dialog gives an empty list.
    for (const QString& p : QFileDialog::getOpenFileNames(parent, title, QDir::fromNativeSeparators(folder),
                                                               toQtNameFilters(filter)))
        paths << resolveShownPath(QDir::toNativeSeparators(p));
    return paths;
}

FilePath QtDialogServices::saveFile(QWidget* parent, const QString& title, const FilePath& proposed,
                                    const QString& filter)
{
    const QString chosen = QFileDialog::getSaveFileName(parent, title, proposed.display(), toQtNameFilters(filter));
    // A cancelled dialog returns an empty name, which gives a default FilePath.
    return chosen.isEmpty() ? FilePath() : resolveShownPath(QDir::toNativeSeparators(chosen));
}

QString QtDialogServices::pickFolder(QWidget* parent, const QString& title, const QString& initialFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, title, QDir::fromNativeSeparators(initialFolder));
    // A cancelled dialog gives an empty string, and that stays empty here.
    return QDir::toNativeSeparators(folder);
}

QString QtDialogServices::promptText(QWidget* parent, const QString& title, const QString& label, const QString& proposed)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, title, toDisplayLines(label), QLineEdit::Normal, proposed, &ok);
    // On cancel the caller gets an empty string, not the proposed text.
    return ok ? answer : QString();
}

bool QtDialogServices::showFolder(const FilePath& folder)
{
    // The bytes go into the URL escaped as they are.
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    // Every byte except '/' that is not URL-safe becomes %XX, so the text is plain ASCII that
    // fromLatin1 takes unchanged, and tolerant mode keeps the escapes as they are.
    url.setPath(QString::fromLatin1(folder.native().toPercentEncoding("/")), QUrl::TolerantMode);
    return QDesktopServices::openUrl(url);
}

}  // namespace lattisaw
