// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store: defaults, round trips, damaged values and a store
// that cannot be written.
#include <QtTest>

#include "app/error_report.h"
#include "app/settings_store.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::WindowFixture;

// Each private slot is one Qt Test case, and QTEST_MAIN runs them in the order they are declared.
// A slot ending in _data fills the rows for the slot of the same name without the suffix, and that
// slot then runs once per row, reading the row's columns with QFETCH.
class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
    void absentKeyGivesDefaultButEmptyValueIsKept();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void damagedValues_data();
    void damagedValues();
    void unwritableStoreFails();
};

void SettingsStoreTest::absentKeyGivesDefaultButEmptyValueIsKept()
{
    // The fixture is built before any SettingsStore in every case here. damagedValues writes
    // straight to WindowFixture::storeFile(), which is the file these stores read.
    WindowFixture world;
    SettingsStore store;
    // The key has never been written, so value() returns the default it was given, "3".
    QCOMPARE(store.value(key::numberOfLines, "3"), QString("3"));
    // Saving an empty string still counts as storing a value. The read below must give "" and not
    // the default, so an empty value is never mistaken for an absent key.
    store.save(key::numberOfLines, "");
    QCOMPARE(store.value(key::numberOfLines, "3"), QString(""));
}

void SettingsStoreTest::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    // The rows hold text that a settings file could treat specially: a list separator, blanks
    // around a value, = and ;, quotes with backslashes, non-ASCII letters, and a leading @ like
    // Qt's @Variant(...) syntax.
    QTest::newRow("number") << "100";
    QTest::newRow("comma") << ",";
    QTest::newRow("list-like") << "a, b, c";
    QTest::newRow("blanks around") << "  x  ";
    QTest::newRow("equals and semicolon") << "a=b;c";
    // The C++ literal gives the nine characters "C:\Out\" including both quotes, so a backslash
    // stands right before the closing quote.
    QTest::newRow("quotes and backslashes") << "\"C:\\Out\\\"";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Größe — 大小");
    QTest::newRow("at sign first") << "@Variant(x)";
}

void SettingsStoreTest::valuesRoundTrip()
{
    QFETCH(QString, value);
    WindowFixture world;
    // Two separate SettingsStore objects are used, one to save and one to read, so the value must
    // come back through the store, not from one object's memory.
    SettingsStore().save(key::everyXCharacter, value);
    QCOMPARE(SettingsStore().value(key::everyXCharacter, "default"), value);
}

void SettingsStoreTest::damagedValues_data()
{
    // Each row is one raw line written under [General] into the store file. The rows use the raw
    // key Text3, which this case reads through key::outputFolder; a read of "default" means the
    // damaged entry counts as absent.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("read");
    // An unquoted "a, b" reads back as the plain text "a, b", not as a list.
    QTest::newRow("unquoted list") << QByteArray("Text3=a, b") << "a, b";
    // @ByteArray(xyz) is read back as its contents, xyz.
    QTest::newRow("byte array") << QByteArray("Text3=@ByteArray(xyz)") << "xyz";
    QTest::newRow("invalid") << QByteArray("Text3=@Invalid()") << "default";
    QTest::newRow("broken variant") << QByteArray("Text3=@Variant(\\0\\0\\0\\x7f\\0\\0)") << "default";
    // Raw bytes with no usable key, followed by a broken section header, leave the key absent.
    QTest::newRow("binary garbage") << QByteArray("\x01\xff\xfe=\x02\n[[[\n") << "default";
}

void SettingsStoreTest::damagedValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, read);
    WindowFixture world;
    const QString file = WindowFixture::storeFile();
    // The store file and its folder are made by hand before the SettingsStore is built, so the
    // store opens on the damaged content. The write check (> 0) only confirms that some bytes were
    // written.
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write("[General]\n" + line + "\n") > 0);
    f.close();

    SettingsStore store;
    QCOMPARE(store.value(key::outputFolder, "default"), read);
    // The damaged store takes new values all the same.
    store.save(key::outputFolder, "/out/");
    QCOMPARE(store.value(key::outputFolder, "default"), QString("/out/"));
}

void SettingsStoreTest::unwritableStoreFails()
{
    WindowFixture world;
    // A settings folder that cannot be made: its parent is a file.
    const QString blocker = world.writeFile("blocker", "x");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker + "/config");
    // save() must throw Failure, not fail silently. A fresh store then still gives the default
    // "3", so the failed save left no value behind.
    QVERIFY_THROWS_EXCEPTION(Failure, SettingsStore().save(key::numberOfLines, "5"));
    QCOMPARE(SettingsStore().value(key::numberOfLines, "3"), QString("3"));
}

QTEST_MAIN(SettingsStoreTest)
#include "settings_store_test.moc"
