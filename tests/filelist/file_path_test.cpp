// SPDX-License-Identifier: GPL-3.0-or-later
// Paths as the file system spells them: from URLs of a drop, and from the
// text a file dialog could only show.
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filelist/file_path.h"

using lattisaw::FilePath;
using lattisaw::resolveShownPath;

// Checks that FilePath keeps native bytes exactly when built from a drop URL, and that
// resolveShownPath maps display text back to the bytes of a real file. initTestCase builds a
// temporary tree whose names are not valid UTF-8, and cleanupTestCase removes it. If the file
// system refuses such names, the resolve cases are skipped. displayFormAndParts needs no files: it
// checks the display form, file name and folder computed from the bytes alone.
class FilePathTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void fromUrlKeepsTheBytes_data();
    void fromUrlKeepsTheBytes();
    void shownPathsFindTheirFiles_data();
    void shownPathsFindTheirFiles();
    void displayFormAndParts();

private:
    QByteArray m_root;
    QList<QByteArray> m_made;  // to remove, deepest first
    // Set to false when the first non-UTF-8 name cannot be created; shownPathsFindTheirFiles then
    // skips.
    bool m_bytesNames = true;
};

void FilePathTest::initTestCase()
{
    // mkdtemp rewrites the XXXXXX in place, so pattern itself becomes the created directory's
    // path.
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/file-path-test-XXXXXX";
    QVERIFY(::mkdtemp(pattern.data()));
    m_root = pattern;
    const auto file = [this](const QByteArray& relative) {
        const QByteArray path = m_root + "/" + relative;
        // O_EXCL makes creation fail if the name already exists, so only files made here are
        // recorded for removal.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return false;
        // Prepending puts later, deeper entries first, so dir\xff/in\xfe.txt is removed before
        // dir\xff.
        m_made.prepend(path);
        return ::close(fd) == 0;
    };
    const auto folder = [this](const QByteArray& relative) {
        const QByteArray path = m_root + "/" + relative;
        if (::mkdir(path.constData(), 0755) != 0)
            return false;
        m_made.prepend(path);
        return true;
    };
    // A failure here is not an error: it only marks the file system as refusing such names, and
    // setup stops.
    m_bytesNames = file("caf\xe9.txt");
    if (!m_bytesNames)
        return;
    QVERIFY(file("plain.txt"));
    QVERIFY(folder("dir\xff"));
    QVERIFY(file("dir\xff/in\xfe.txt"));
    // Two names that both show as "twin\uFFFD.txt".
    QVERIFY(file("twin\xfa.txt"));
    QVERIFY(file("twin\xfb.txt"));
}

void FilePathTest::cleanupTestCase()
{
    // POSIX remove deletes empty directories as well as files, so the folder is cleaned up in the
    // same loop.
    for (const QByteArray& path : m_made)
        ::remove(path.constData());
    ::rmdir(m_root.constData());
}

void FilePathTest::fromUrlKeepsTheBytes_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("path");
    // The percent escape must become the single raw byte 0xE9, not a UTF-8 re-encoding of it.
    QTest::newRow("a byte that is not UTF-8") << QByteArray("file:///tmp/caf%E9.txt") << QByteArray("/tmp/caf\xe9.txt");
    QTest::newRow("UTF-8 and a blank") << QByteArray("file:///tmp/a%20b%C3%A4.txt") << QByteArray("/tmp/a b\xc3\xa4.txt");
    // A URL that is not a local file yields an empty native path.
    QTest::newRow("not a local file") << QByteArray("https://example.org/a.txt") << QByteArray();
}

void FilePathTest::fromUrlKeepsTheBytes()
{
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, path);
    QCOMPARE(FilePath::fromUrl(QUrl::fromEncoded(url)).native(), path);
}

void FilePathTest::shownPathsFindTheirFiles_data()
{
    QTest::addColumn<QByteArray>("relative");  // the file as the file system names it
    QTest::addColumn<bool>("found");           // false: the shown text's encoding comes back
    QTest::newRow("a plain name") << QByteArray("plain.txt") << true;
    QTest::newRow("a name that is not UTF-8") << QByteArray("caf\xe9.txt") << true;
    QTest::newRow("in a folder that is not UTF-8") << QByteArray("dir\xff/in\xfe.txt") << true;
    // twin\xfa and twin\xfb decode to the same shown text, so the text cannot pick one file.
    QTest::newRow("two names that look alike") << QByteArray("twin\xfa.txt") << false;
    QTest::newRow("nothing of that name") << QByteArray("gone\xfc.txt") << false;
}

void FilePathTest::shownPathsFindTheirFiles()
{
    QFETCH(QByteArray, relative);
    QFETCH(bool, found);
    if (!m_bytesNames)
        QSKIP("this file system takes no names that are not UTF-8");
    const QByteArray bytes = m_root + "/" + relative;
    // decodeName turns bytes that are not UTF-8 into U+FFFD, which is the text a dialog would
    // show.
    const QString shown = QFile::decodeName(bytes);

    const FilePath resolved = resolveShownPath(shown);

    QCOMPARE(resolved.native(), found ? bytes : QFile::encodeName(shown));
    // Whether a file was found or not, the display form stays the text that was given.
    QCOMPARE(resolved.display(), shown);
}

void FilePathTest::displayFormAndParts()
{
    const FilePath path = FilePath::fromNative(QByteArray("/d/caf\xe9.txt"));
    QCOMPARE(path.display(), QString("/d/caf\uFFFD.txt"));
    QCOMPARE(path.fileName(), QString("caf\uFFFD.txt"));
    QCOMPARE(path.folder().native(), QByteArray("/d"));
    // A file at the root keeps "/" as its folder, and a bare name with no slash gets ".".
    QCOMPARE(FilePath::fromNative(QByteArray("/top.txt")).folder().native(), QByteArray("/"));
    QCOMPARE(FilePath::fromNative(QByteArray("bare.txt")).folder().native(), QByteArray("."));
    // Display text that is plain ASCII makes the same path as the same bytes given natively.
    QVERIFY(FilePath::fromDisplay("/a/b") == FilePath::fromNative(QByteArray("/a/b")));
}

QTEST_MAIN(FilePathTest)
#include "file_path_test.moc"
