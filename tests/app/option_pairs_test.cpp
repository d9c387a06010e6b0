// SPDX-License-Identifier: GPL-3.0-or-later
// Which options go with which rule, walked through both front ends: every
// pair the option table refuses, the command line refuses with the table's
// reason (exit 2, nothing written) and the window greys out (its tooltip
// saying why), makes whole, or refuses before the run; every pair the table
// allows, both take.
#include <QtTest>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>

#include <functional>
#include <vector>

#include "split/request/option_table.h"
#include "window_fixture.h"

using namespace lattisaw;
using lattisaw::test::filesIn;
using lattisaw::test::WindowFixture;

Q_DECLARE_METATYPE(lattisaw::SplitRule)
Q_DECLARE_METATYPE(lattisaw::Option)

class OptionPairsTest : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void window_data();
    void window();
};

namespace {

/// A rule's parameter, the same on the command line and in the window.
QString ruleParameter(SplitRule rule)
{
    switch (rule) {
    case SplitRule::AtBlankLines: return {};
    case SplitRule::LineBytes: return "10";
    case SplitRule::ByField: return "1";
    case SplitRule::EveryNLines:
    case SplitRule::IntoParts: return "2";
    case SplitRule::RoundRobin: return "r/2";
    case SplitRule::ByTime: return "1h";
    default: return "x";
    }
}

/// The option an entry needs (Count: none).
Option firstNeeded(const OptionEntry& e) { return e.needs.value_or(Option::Count); }

/// How each option is given on the command line and in the window.
struct OptionUse {
    using Action = std::function<void(WindowFixture&)>;
    OptionUse(Option o, QStringList a, const char* c = nullptr, Action s = {}, Action u = {},
              std::function<bool(WindowFixture&)> i = {})
        : option(o), arguments(std::move(a)), control(c), set(std::move(s)), unset(std::move(u)), isSet(std::move(i))
    {
    }

    Option option;
    QStringList arguments;
    /// The window's control (nullptr: the window has none), how it is set,
    /// how it is taken back, and whether it is set.
    const char* control;
    Action set, unset;
    std::function<bool(WindowFixture&)> isSet;
};

template <class T>
OptionUse checkBox(Option option, QStringList arguments, const char* name)
{
    return {option, std::move(arguments), name,
            [name](WindowFixture& w) { w.find<T>(name)->setChecked(true); },
            [name](WindowFixture& w) { w.find<T>(name)->setChecked(false); },
            [name](WindowFixture& w) { return w.find<T>(name)->isChecked(); }};
}

OptionUse field(Option option, QStringList arguments, const char* name, const QString& text)
{
    return {option, std::move(arguments), name,
            [name, text](WindowFixture& w) { w.find<QLineEdit>(name)->setText(text); }};
}

/// A box ticked by typing its value into the field beside it.
OptionUse valued(Option option, QStringList arguments, const char* name, const char* edit)
{
    return {option, arguments, name,
            [edit, value = arguments.last()](WindowFixture& w) { w.find<QLineEdit>(edit)->setText(value); },
            [name](WindowFixture& w) { w.find<QCheckBox>(name)->setChecked(false); },
            [name](WindowFixture& w) { return w.find<QCheckBox>(name)->isChecked(); }};
}

const std::vector<OptionUse>& optionUses()
{
    static const std::vector<OptionUse> uses = [] {
        std::vector<OptionUse> u{
            checkBox<QCheckBox>(Option::Csv, {"--csv"}, "csvCheck"),
            {Option::Delimiter, {"-t", ";"}, "delimiterBox",
             [](WindowFixture& w) { w.find<QComboBox>("delimiterBox")->setEditText(";"); }},
            field(Option::Digits, {"--digits", "3"}, "digitsEdit", "3"),
            field(Option::Start, {"--start", "0"}, "startNumberEdit", "0"),
            {Option::Filter, {"--filter", "cat >/dev/null"}},
            checkBox<QCheckBox>(Option::Manifest, {"--manifest"}, "checksumListCheck"),
            {Option::RemoveStale, {"--remove-stale"}},
            field(Option::MaxFiles, {"--max-files", "5"}, "maxFilesEdit", "5"),
            checkBox<QCheckBox>(Option::Header, {"--header", "1"}, "headerCheck"),
            field(Option::Prefix, {"--prefix", "p"}, "prefixEdit", "p"),
            {Option::Compress, {"--compress", "gz"}, "compressBox",
             [](WindowFixture& w) { w.find<QComboBox>("compressBox")->setCurrentIndex(1); }},
            {Option::Level, {"--level", "3"}},
            {Option::Output, {"-o", "out"}, "toFolderOption",
             [](WindowFixture& w) { w.find<QRadioButton>("toFolderOption")->click(); },
             [](WindowFixture& w) { w.find<QRadioButton>("besideInputOption")->click(); },
             [](WindowFixture& w) { return w.find<QRadioButton>("toFolderOption")->isChecked(); }},
            checkBox<QCheckBox>(Option::RelativeTo, {"--relative-to", "."}, "keepSubfoldersCheck"),
            {Option::DryRun, {"--dry-run"}},
            {Option::Threads, {"--threads", "2"}},
            {Option::Json, {"--json"}},
            {Option::Since, {"--since", "2024-01-01"}, "timeRangeButton",
             [](WindowFixture& w) { w.setTimeRange("2024-01-01", {}); }},
            {Option::Until, {"--until", "2030-01-01"}, "timeRangeButton",
             [](WindowFixture& w) { w.setTimeRange({}, "2030-01-01"); }},
            {Option::Sorted, {"--sorted"}},
            {Option::TimeZone, {"--timezone", "Europe/Berlin"}},
            {Option::Year, {"--year", "2024"}},
            {Option::TimeFormat, {"--time-format", "%Y-%m-%dT%H:%M:%S"}},
            {Option::TimeMatch, {"--time-match", "^(\\S+)"}},
            valued(Option::LineLimit, {"-l", "2"}, "lineLimitCheck", "lineLimitEdit"),
            valued(Option::SizeLimit, {"-C", "10"}, "sizeLimitCheck", "sizeLimitEdit"),
            checkBox<QCheckBox>(Option::CompressedSize, {"--compressed-size"}, "compressedSizeCheck"),
            valued(Option::Buckets, {"--buckets", "2"}, "bucketsCheck", "bucketsEdit"),
            // The template as the rule names its files: see argumentsOf.
            {Option::Name, {"--name"}, "nameTemplateEdit",
             [](WindowFixture& w) {
                 w.find<QLineEdit>("nameTemplateEdit")
                     ->setText(w.find<QRadioButton>("keyOption")->isChecked() ? "{stem}-{key}.{ext}"
                                                                              : "{stem}-{n}.{ext}");
             }},
            {Option::Bom, {"--bom", "first"}, "bomBox",
             [](WindowFixture& w) { w.find<QComboBox>("bomBox")->setCurrentIndex(1); }},
        };
        for (std::size_t i = 0; i < u.size(); ++i)
            if (u[i].option != Option(i))
                qFatal("the uses are not in the order of Option");
        return u;
    }();
    return uses;
}

/// The input: time stamps for the time rule and range (one may be the
/// header); a line without one goes with the one before.
const QByteArray text = "2024-05-06T13:00:00Z a\n2024-05-06T13:00:01Z b\nc\n";

const OptionUse& useOf(Option option) { return optionUses()[std::size_t(option)]; }

/// The option's arguments under the rule: a name template that names its
/// files apart.
QStringList argumentsOf(Option option, SplitRule rule)
{
    QStringList arguments = useOf(option).arguments;
    if (option == Option::Name) {
        Rule asked;
        asked.kind = rule;
        arguments << (namesByKey(asked) ? "{stem}-{key}.{ext}" : "{stem}-{n}.{ext}");
    }
    return arguments;
}

/// Each rule with each option, alone and with the option it needs (but not
/// a rule's own flag as its limit: -l beside -l).
void addPairs(bool windowOnly)
{
    QTest::addColumn<SplitRule>("rule");
    QTest::addColumn<Option>("option");
    QTest::addColumn<bool>("withNeeds");
    for (const SplitRule rule : allRules)
        for (const OptionEntry& e : optionTable()) {
            if ((windowOnly && !useOf(e.option).control) || e.name == ruleFlag(rule))
                continue;
            const Option needs = firstNeeded(e);
            for (const bool withNeeds : {false, true}) {
                if (withNeeds && (needs == Option::Count || (windowOnly && !useOf(needs).control) ||
                                  entryOf(needs).name == ruleFlag(rule)))
                    continue;
                const std::string name = std::string(ruleFlag(rule)) + " " + std::string(e.name) +
                                         (withNeeds ? " " + std::string(entryOf(needs).name) : "");
                QTest::newRow(name.c_str()) << rule << e.option << withNeeds;
            }
        }
}

Choice chosen(SplitRule rule, Option option, bool withNeeds)
{
    Choice choice(rule);
    choice.with(option);
    if (withNeeds)
        choice.with(firstNeeded(entryOf(option)));
    return choice;
}

}  // namespace

void OptionPairsTest::commandLine_data() { addPairs(false); }

void OptionPairsTest::commandLine()
{
    QFETCH(SplitRule, rule);
    QFETCH(Option, option);
    QFETCH(bool, withNeeds);
    const std::optional<Refusal> refusal = firstRefusal(chosen(rule, option, withNeeds));

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("out"));
    QFile input(dir.filePath("in.txt"));
    QVERIFY(input.open(QIODevice::WriteOnly) && input.write(text) == text.size());
    input.close();
    QStringList arguments{QString::fromLatin1(ruleFlag(rule == SplitRule::RoundRobin ? SplitRule::IntoParts : rule).data())};
    if (!ruleParameter(rule).isEmpty())
        arguments << ruleParameter(rule);
    arguments << argumentsOf(option, rule);
    if (withNeeds)
        arguments << argumentsOf(firstNeeded(entryOf(option)), rule);
    arguments << "-q" << "in.txt";

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    env.remove("LANGUAGE");
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(dir.path());
    cli.start(LATTISAW_SPLIT_BIN, arguments);
    QVERIFY(cli.waitForFinished(20000));
    const QString errors = QString::fromUtf8(cli.readAllStandardError());
    if (refusal) {
        QCOMPARE(cli.exitCode(), 2);
        QCOMPARE(errors, "lattisaw-split: " + QString::fromStdString(commandLineReason(*refusal)) + " (see --help)\n");
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"in.txt", "out"}));
    } else {
        QVERIFY2(cli.exitCode() == 0, qPrintable(arguments.join(' ') + ": " + errors));
    }
}

void OptionPairsTest::window_data() { addPairs(true); }

void OptionPairsTest::window()
{
    QFETCH(SplitRule, rule);
    QFETCH(Option, option);
    QFETCH(bool, withNeeds);
    const std::optional<Refusal> refusal = firstRefusal(chosen(rule, option, withNeeds));
    const OptionUse& use = useOf(option);
    const std::optional<Option> needs = firstNeeded(entryOf(option)) == Option::Count
                                            ? std::nullopt
                                            : std::optional(firstNeeded(entryOf(option)));

    WindowFixture w;
    w.open();
    QVERIFY(QDir().mkpath(w.path("out")));
    w.find<QLineEdit>("outputFolderEdit")->setText(w.path("out"));
    w.addFiles({w.writeFile("in.txt", text)});
    w.chooseRule(QString::fromLatin1(ruleFlag(rule).data()), ruleParameter(rule));
    if (needs && useOf(*needs).unset)
        useOf(*needs).unset(w);
    if (withNeeds)
        useOf(*needs).set(w);
    use.set(w);

    // The control of the option refused (the option, or the one it needs).
    QWidget* control = w.find<QWidget>(useOf(refusal ? refusal->option : option).control);
    if (refusal && !control->isEnabled()) {
        QCOMPARE(control->toolTip(), QString::fromStdString(windowReason(*refusal)));
        return;
    }
    QVERIFY2(control->isEnabled(), "a control the table allows is greyed out");
    // A control taken without what it needs gives it (a delimiter ticks the CSV box).
    const bool madeWhole =
        refusal && !refusal->byRule && !refusal->notWith && useOf(*needs).isSet && useOf(*needs).isSet(w);
    QVERIFY(w.split());
    const QStringList shown = w.ui.messageTexts();
    if (refusal && !madeWhole) {
        QCOMPARE(shown, QStringList{QString::fromStdString(windowReason(*refusal))});
        QVERIFY(filesIn(w.path("out")).isEmpty());
    } else {
        QVERIFY2(shown.size() == 1 && shown[0].startsWith("Done."), qPrintable(shown.join(" | ")));
    }
}

QTEST_MAIN(OptionPairsTest)
#include "option_pairs_test.moc"
