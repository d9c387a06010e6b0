// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Every dialog the window shows goes through this interface, so that tests
/// can answer them from a script.

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include "filelist/file_path.h"

class QWidget;

namespace lattisaw {

class DialogServices {
public:
    enum class Icon { None, Warning };

    virtual ~DialogServices() = default;

    /// A message box with one OK button; returns when it is closed.
    virtual void showMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) = 0;
    /// A Yes/No question without icon; true for Yes.
    virtual bool askYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
    /// A box with the buttons given, in that order: the index of the one
    /// pressed, or escapeButton when the box is closed otherwise.
    /// defaultButton is the one Return presses.
    virtual int askChoice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                          int defaultButton, int escapeButton) = 0;
    /// The open-files dialog: the picked files' paths (as the file system
    /// spells them), empty on Cancel. filter: entries "caption|patterns|" one
    /// after the other, patterns separated by ';' (the form
    /// "Text Files (*.txt)|*.txt|"). It opens in folder (empty: the
    /// platform's choice).
    virtual QList<FilePath> openFiles(QWidget* parent, const QString& title, const QString& filter,
                                      const QString& folder) = 0;
    /// The save-file dialog: the path chosen (the dialog has asked before a
    /// file there is replaced), or empty on Cancel. proposed: the folder and
    /// name it starts with; filter as for openFiles.
    virtual FilePath saveFile(QWidget* parent, const QString& title, const FilePath& proposed,
                              const QString& filter) = 0;
    /// The folder picker: the chosen folder, or empty on Cancel.
    virtual QString pickFolder(QWidget* parent, const QString& title, const QString& initialFolder) = 0;
    /// A one-line text prompt; empty on Cancel.
    virtual QString promptText(QWidget* parent, const QString& title, const QString& label,
                               const QString& proposed) = 0;
    /// Shows a folder in the file manager without waiting for it; false
    /// when no program could be asked to show it.
    virtual bool showFolder(const FilePath& folder) = 0;

    /// The caption of every box that has no caption of its own.
    const QString& applicationTitle() const { return m_applicationTitle; }
    void setApplicationTitle(const QString& title) { m_applicationTitle = title; }

    /// A plain message with the application title.
    void message(QWidget* parent, const QString& text) { showMessage(parent, m_applicationTitle, text, Icon::None); }
    /// Opens a folder in the file manager, or says that none could.
    void openFolder(QWidget* parent, const FilePath& folder)
    {
        if (!showFolder(folder))
            message(parent, QCoreApplication::translate("lattisaw::MainWindow",
                                                        "The folder %1 could not be opened: no file manager answered.")
                                .arg(folder.display()));
    }

private:
    QString m_applicationTitle = QCoreApplication::translate("lattisaw::MainWindow", "Lattisaw");
};

}  // namespace lattisaw
