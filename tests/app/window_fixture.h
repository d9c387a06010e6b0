// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A clean world for one test of the window: a temporary home folder (no
// desktop folder unless a test makes one), the settings store in it, and
// scripted dialogs.

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/main_window.h"
#include "app/scripted_dialog_services.h"

class QAbstractButton;
class QTreeWidget;

namespace lattisaw {
class FileList;
class TimeRangeDialog;
}

namespace lattisaw::test {

/// The texts of a list's rows, in order.
QStringList rowTexts(const QTreeWidget* list);
QStringList rowTexts(const FileList* list);
/// A button's caption as shown, without its mnemonic marker.
QString shownText(const QAbstractButton* button);
/// The first line of a text.
QString firstLine(const QString& text);
/// The files of a folder (not its subfolders), each name with its bytes.
QMap<QString, QByteArray> filesIn(const QString& folder);
/// A text in UTF-16LE, after its mark.
QByteArray utf16leWithMark(const QString& text);
/// Runs a command-line program in the C.UTF-8 locale; true when it exits 0
/// (otherwise its standard error is shown as a warning).
bool runProgram(const QString& program, const QStringList& arguments);

class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    QString home() const { return m_home.path(); }
    /// A path under the temporary home folder.
    QString path(const QString& relative) const { return m_home.filePath(relative); }
    /// Writes a file (and its folders) under the home folder; returns its path.
    QString writeFile(const QString& relative, const QByteArray& bytes) const;
    static QByteArray readFile(const QString& path);
    /// For a split compared with the command line's: the folders "window"
    /// and "cli" under the home folder, the window's parts going to the first.
    void compareWithCommandLine() const;

    /// The raw stored value, bypassing the window.
    static QVariant stored(const QString& key);
    static void storeRaw(const QString& key, const QVariant& value);
    /// The settings file itself, for tests that damage it.
    static QString storeFile();

    /// Opens the window, which runs the start-up sequence; an open window is
    /// closed first (a restart). The program folder is "program" under the
    /// home folder unless one is given.
    MainWindow& open(const QString& programFolder = {});
    MainWindow& window() { return *m_window; }

    template <class T>
    T* find(const char* name) const
    {
        T* child = m_window->findChild<T*>(QLatin1String(name));
        if (!child)
            qFatal("no widget named %s", name);
        return child;
    }
    void click(const char* buttonName) const;
    /// Whether the keyboard focus of its window (the main window, or a
    /// dialog it holds) is on the named control or inside it (the field of
    /// an editable box).
    bool focusIsOn(const char* name) const;
    /// Chooses the rule the command line calls `flag` (-l, -s, -p, -C, -n,
    /// -r, -k, --key-match or --every) and types its parameter into the rule's field.
    void chooseRule(const QString& flag, const QString& parameter) const;
    /// Opens the time range's dialog: nullptr when the button shows none.
    TimeRangeDialog* openTimeRange() const;
    /// Sets the time range (empty texts: open ends) through its dialog;
    /// false when OK left the dialog open.
    bool setTimeRange(const QString& start, const QString& end) const;
    /// A mouse movement over a widget, as the platform delivers it.
    static void hover(QWidget* widget, QPoint at = {});
    /// Adds files through "Add Text File(s)" with the dialog answering them.
    void addFiles(const QStringList& paths);
    void addFiles(const QList<FilePath>& paths);
    /// Presses "Start Splitting" and waits for the run to end.
    bool split();
    /// The first lines of the boxes shown, in order ("Done." for a summary).
    QStringList firstLines() const;

    ScriptedDialogServices ui;

private:
    QTemporaryDir m_home;
    QByteArray m_savedHome;
    std::unique_ptr<MainWindow> m_window;
};

}  // namespace lattisaw::test
