// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "app/time_range_dialog.h"
#include "filelist/file_list.h"

namespace lattisaw::test {

// Reads column 0 of each top-level item only, so child rows and other columns never appear in the
// result.
QStringList rowTexts(const QTreeWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(0);
    return texts;
}

// Asks the list itself for each row's text, from row 0 to rowCount() - 1.
QStringList rowTexts(const FileList* list)
{
    QStringList texts;
    for (int i = 0; i < list->rowCount(); ++i)
        texts << list->rowText(i);
    return texts;
}

// Removes every '&' in the caption, the character Qt uses to mark a mnemonic, so "&Start" compares
// as "Start".
QString shownText(const QAbstractButton* button) { return button->text().remove(QLatin1Char('&')); }

// section() on '\n' from field 0 to field 0 returns the text before the first line break, or the
// whole text when there is no break.
QString firstLine(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0); }

QMap<QString, QByteArray> filesIn(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    // QDir::Files lists plain files without subfolders, and QDir::Name sorts them, so the map
    // holds exactly a sorted listing of the folder's files.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        files[name] = WindowFixture::readFile(dir.filePath(name));
    return files;
}

// Writes the byte-order mark FF FE, then each UTF-16 code unit low byte first, so "Ω" (U+03A9)
// becomes FF FE A9 03. QString iterates code units, so a character outside the BMP goes out as its
// two surrogates.
QByteArray utf16leWithMark(const QString& text)
{
    QByteArray bytes("\xff\xfe", 2);
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xff);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

bool runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pins the child's locale, so its messages and text handling do not depend on the machine that
    // runs the tests.
    env.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // A run longer than 20 seconds, a crash and a non-zero exit all count as failure; the child's
    // standard error goes into the warning.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(arguments.join(' ')),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The previous HOME is kept so the destructor can put it back for later tests in the same process.
WindowFixture::WindowFixture() : m_savedHome(qgetenv("HOME"))
{
    // Test mode moves QStandardPaths to test locations; HOME then names the temporary folder and
    // QSettings' native user scope its "config" folder, all before any window reads them.
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_home.filePath("config"));
}

WindowFixture::~WindowFixture()
{
    // The window is destroyed first, while HOME still names the temporary folder; only then is the
    // saved HOME restored.
    m_window.reset();
    qputenv("HOME", m_savedHome);
}

QString WindowFixture::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString target = path(relative);
    // Missing parent folders are made; a failed open, a short write or a failed flush ends the
    // test run through qFatal.
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        qFatal("cannot write %s", qPrintable(target));
    file.close();
    return target;
}

void WindowFixture::compareWithCommandLine() const
{
    // Both folders are made under the home folder, but only "window" goes into the output field;
    // "cli" is left for the command-line run to write into.
    for (const char* folder : {"window", "cli"})
        if (!QDir().mkpath(path(QLatin1String(folder))))
            qFatal("cannot make %s", folder);
    find<QLineEdit>("outputFolderEdit")->setText(path(QStringLiteral("window")));
}

QByteArray WindowFixture::readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as the marker "<missing>", so a failed comparison shows
    // its absence rather than empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// The native store in user scope, with fixed organisation and application names, resolves under
// the path the constructor set.
static QSettings rawStore() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Pendrake", "Lattisaw"); }

QVariant WindowFixture::stored(const QString& key) { return rawStore().value(key); }

void WindowFixture::storeRaw(const QString& key, const QVariant& value)
{
    QSettings store = rawStore();
    store.setValue(key, value);
    // sync() writes the value to the file at once, so a window opened next, or a read of the file,
    // sees it.
    store.sync();
}

QString WindowFixture::storeFile() { return rawStore().fileName(); }

MainWindow& WindowFixture::open(const QString& programFolder)
{
    // The old window is destroyed before the new one is built, so a second call is a restart and
    // two windows never exist together.
    m_window.reset();
    m_window = std::make_unique<MainWindow>(ui, programFolder.isEmpty() ? path("program") : programFolder);
    m_window->show();
    return *m_window;
}

bool WindowFixture::focusIsOn(const char* name) const
{
    // The focus within the control's own window (a dialog the window holds).
    QWidget* wanted = find<QWidget>(name);
    // focusWidget() of the control's own top-level window is the widget Qt keeps as focused there
    // even when that window is not active, so the check does not depend on window activation.
    QWidget* focused = wanted->window()->focusWidget();
    return focused == wanted || wanted->isAncestorOf(focused);
}

void WindowFixture::chooseRule(const QString& flag, const QString& parameter) const
{
    // Each entry pairs a command-line flag with the radio button that picks its rule and the
    // field, if any, that takes its parameter; "-n r/N" shares the button and field of "-n".
    const struct {
        const char* flag;
        const char* option;
        const char* field;  // nullptr: none
    } rules[] = {{"-l", "everyNLinesOption", "lineCountEdit"}, {"-s", "splitTextOption", "splitTextEdit"},
                 {"-p", "blankLineOption", nullptr},         {"-C", "lineBytesOption", "partSizeEdit"},
                 {"-n", "intoPartsOption", "partCountEdit"},  {"-r", "patternOption", "patternEdit"},
                 {"-n r/N", "intoPartsOption", "partCountEdit"}};
    // A file for each value: of a field (-k) or of what a pattern captures.
    if (flag == QLatin1String("-k") || flag == QLatin1String("--key-match")) {
        // The key source box takes index 0 for -k and index 1 for --key-match; the parameter goes
        // into the key field either way.
        find<QComboBox>("keySourceBox")->setCurrentIndex(flag == QLatin1String("-k") ? 0 : 1);
        find<QLineEdit>("keyEdit")->setText(parameter);
        find<QRadioButton>("keyOption")->click();
        return;
    }
    // A file for each span of the time stamp: "1h", "1d", "1w", or a number of minutes ("15m").
    if (flag == QLatin1String("--every")) {
        const QStringList spans{"1h", "1d", "1w"};
        // "1h", "1d" and "1w" take box indices 2, 3 and 4; any other span takes index 5 and its
        // number goes into the key field without the last character, so "15m" enters 15.
        find<QComboBox>("keySourceBox")->setCurrentIndex(spans.contains(parameter) ? 2 + int(spans.indexOf(parameter)) : 5);
        if (!spans.contains(parameter))
            find<QLineEdit>("keyEdit")->setText(parameter.chopped(1));
        find<QRadioButton>("keyOption")->click();
        return;
    }
    // A flag matched by neither branch nor any table entry aborts the test run.
    for (const auto& rule : rules)
        if (flag == QLatin1String(rule.flag)) {
            if (rule.field)
                find<QLineEdit>(rule.field)->setText(parameter);
            find<QRadioButton>(rule.option)->click();
            return;
        }
    qFatal("no rule %s", qPrintable(flag));
}

TimeRangeDialog* WindowFixture::openTimeRange() const
{
    click("timeRangeButton");
    // The first visible time range dialog among the window's children is returned; nullptr means
    // the click showed none.
    for (auto* dialog : m_window->findChildren<TimeRangeDialog*>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

bool WindowFixture::setTimeRange(const QString& start, const QString& end) const
{
    TimeRangeDialog* dialog = openTimeRange();
    if (!dialog)
        return false;
    dialog->findChild<QLineEdit*>("rangeStartEdit")->setText(start);
    dialog->findChild<QLineEdit*>("rangeEndEdit")->setText(end);
    // accept() may leave the dialog open when its text is refused, so the result reports whether
    // it closed.
    dialog->accept();
    return !dialog->isVisible();
}

void WindowFixture::click(const char* buttonName) const { find<QPushButton>(buttonName)->click(); }

void WindowFixture::hover(QWidget* widget, QPoint at)
{
    // A null point, an explicit (0, 0) included, means the widget's centre; the global position is
    // mapped from the local one so the event carries both.
    const QPointF local = at.isNull() ? QPointF(widget->rect().center()) : QPointF(at);
    QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void WindowFixture::addFiles(const QStringList& paths)
{
    QList<FilePath> files;
    for (const QString& p : paths)
        files << FilePath::fromDisplay(p);
    addFiles(files);
}

void WindowFixture::addFiles(const QList<FilePath>& paths)
{
    // The answer is queued before the click, so the scripted file dialog has it when the button
    // asks for files.
    ui.fileAnswers.enqueue(paths);
    click("addFilesButton");
}

QStringList WindowFixture::firstLines() const
{
    QStringList lines;
    for (const QString& text : ui.messageTexts())
        lines << firstLine(text);
    return lines;
}

bool WindowFixture::split()
{
    click("startButton");
    // qWaitFor processes events while it waits, for up to 20 seconds; false means the run was
    // still going when time ran out.
    return QTest::qWaitFor([this] { return !m_window->isSplitting(); }, 20000);
}

}  // namespace lattisaw::test
