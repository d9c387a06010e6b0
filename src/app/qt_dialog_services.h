// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The dialogs of the running program, on Qt's message boxes, file and
/// folder dialogs and input dialog.

#include "app/dialog_services.h"

namespace lattisaw {

class QtDialogServices final : public DialogServices {
public:
    void showMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
    bool askYesNo(QWidget* parent, const QString& title, const QString& text) override;
    int askChoice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                  int defaultButton, int escapeButton) override;
    QList<FilePath> openFiles(QWidget* parent, const QString& title, const QString& filter,
                              const QString& folder) override;
    FilePath saveFile(QWidget* parent, const QString& title, const FilePath& proposed, const QString& filter) override;
    QString pickFolder(QWidget* parent, const QString& title, const QString& initialFolder) override;
    QString promptText(QWidget* parent, const QString& title, const QString& label,
                       const QString& proposed) override;
    bool showFolder(const FilePath& folder) override;
};

/// The filter text "caption|patterns|..." in Qt's form "caption (patterns);;...":
/// patterns separated by blanks, and "*.*" as "*" so that names without a
/// dot are shown too.
QString toQtNameFilters(const QString& filter);

/// Message text with every CR LF and lone CR as a line break.
QString toDisplayLines(const QString& text);

}  // namespace lattisaw
