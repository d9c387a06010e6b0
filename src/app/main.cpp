// SPDX-License-Identifier: GPL-3.0-or-later
// lattisaw: the desktop program. The command line is read first, so that
// --help and --version answer without a display; the files it names go into
// the list as a drop of them would.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "app/main_window.h"
#include "app/qt_dialog_services.h"
#include "app/startup_helpers.h"
#include "filelist/file_path.h"

namespace {

/// The application id: the desktop entry's and the icon's name.
const QString appId = QStringLiteral("io.github.lattisaw.Lattisaw");

/// The texts of the command line, translated in the context "CommandLine".
struct CommandLine {
    Q_DECLARE_TR_FUNCTIONS(CommandLine)
};

/// Loads the translations for the user's language: the program's own (built
/// in) and Qt's (standard dialogs, the standard command-line options).
/// Returns the language of the program's own ("" for English).
QString installTranslations(QCoreApplication& app)
{
    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    auto* own = new QTranslator(&app);
    if (!own->load(QLocale(), QStringLiteral("lattisaw"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        return {};
    QCoreApplication::installTranslator(own);
    return own->language();
}


void describeOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        CommandLine::tr("Splits text files into numbered parts: every n lines, after every occurrence of a "
                        "text (ignoring case), at blank lines, into parts of a size or a number of parts, or "
                        "at lines that match a pattern. Every byte and line end is kept, and the input files "
                        "are never changed. lattisaw-split does the same on the command line."));
    parser.addPositionalArgument(
        CommandLine::tr("FILE"),
        CommandLine::tr("Text files to put into the list of files to split; a folder adds every file in it "
                        "and in the folders below it."),
        CommandLine::tr("[FILE...]"));
    parser.addHelpOption();
    parser.addVersionOption();
}

/// True when the arguments ask for help or the version, which need no window.
bool asksForTextOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            break;
        for (const char* option : {"-h", "--help", "--help-all", "-v", "--version", "-?"})
            if (std::strcmp(arg, option) == 0)
                return true;
    }
    return false;
}

QIcon programIcon()
{
    QIcon bundled;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        bundled.addFile(QStringLiteral(":/lattisaw/icons/%1x%1/apps/%2.png").arg(size).arg(appId));
    // An icon theme may draw its own.
    return QIcon::fromTheme(appId, bundled);
}

/// Puts the files and folders named on the command line into the list, as
/// the bytes they were given in (a name need not be valid in the locale's
/// encoding).
void addToList(lattisaw::MainWindow& window, int argc, char** argv)
{
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    QList<lattisaw::FilePath> paths;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.startsWith('-') && arg != "-")
            continue;  // an option of Qt's (-style, -platform ...)
        const QByteArray path = arg.startsWith('/') ? arg : here + '/' + arg;
        struct stat st {};
        if (::stat(path.constData(), &st) != 0) {
            std::fprintf(stderr, "%s\n",
                         qPrintable(CommandLine::tr("lattisaw: %1: no such file or folder").arg(QFile::decodeName(arg))));
            continue;
        }
        paths << lattisaw::FilePath::fromNative(path);
    }
    window.addInputs(paths);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("lattisaw"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LATTISAW_VERSION));
    // Wayland names the window after the desktop entry, which gives it its icon.
    QGuiApplication::setDesktopFileName(appId);

    if (asksForTextOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        installTranslations(app);
        QCommandLineParser parser;
        describeOptions(parser);
        parser.process(app);  // prints the text and ends the program
        return 0;
    }

    QApplication app(argc, argv);
    lattisaw::setUpEngineMessages(QCoreApplication::applicationDirPath(), installTranslations(app));
    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(app);

    QApplication::setWindowIcon(programIcon());
    lattisaw::QtDialogServices ui;
    lattisaw::MainWindow window(ui, QCoreApplication::applicationDirPath());
    addToList(window, argc, argv);  // QApplication has taken out its own options
    window.show();
    return app.exec();
}
