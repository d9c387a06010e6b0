// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/rule_options_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

#include "app/error_report.h"
#include "app/more_options_dialog.h"
#include "app/time_range_dialog.h"
#include "filelist/file_path.h"
#include "split/request/time_zone.h"

namespace lattisaw {

namespace {
/// The key sources as stored, by RuleOptionsPanel::KeySource.
const QString keySourceNames[] = {QStringLiteral("Field"), QStringLiteral("Pattern"), QStringLiteral("Hour"),
                                  QStringLiteral("Day"),   QStringLiteral("Week"),    QStringLiteral("Minutes")};
}  // namespace

QString RuleOptionsPanel::delimiterToken(const QString& shown)
{
    // The translated "tab" shown in the box, in any letter case, is stored as the token "tab"; any
    // other text is stored as typed. For example, ";" stays ";".
    return shown.compare(tr("tab"), Qt::CaseInsensitive) == 0 ? QStringLiteral("tab") : shown;
}

QString RuleOptionsPanel::shownDelimiter(const QString& token)
{
    // This is the reverse of delimiterToken: the stored "tab" is shown in the user's language, and
    // other delimiters are shown unchanged.
    return token.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0 ? tr("tab") : token;
}

RuleOptionsPanel::RuleOptionsPanel(ChoiceStore& store, QWidget* parent)
    : QGroupBox(tr("Split Options"), parent), m_store(store)
{
    setObjectName(QStringLiteral("splitOptionsBox"));
    // The handlers are connected last, so the defaults set while building and laying out write
    // nothing to the store. restore() fills in the stored values afterwards.
    buildControls();
    layOutControls();
    describeControls();
    connectHandlers();
}

void RuleOptionsPanel::buildControls()
{
    m_everyNLinesOption =
        named(new QRadioButton(tr("Split every n &lines (where n is a number):"), this), "everyNLinesOption");
    m_lineCountEdit = named(new QLineEdit(QStringLiteral("Text1"), this), "lineCountEdit");
    m_splitTextOption = named(new QRadioButton(tr("Split at every &occurrence of this or these characters"), this),
                              "splitTextOption");
    m_splitTextEdit = named(new QLineEdit(QStringLiteral("Text2"), this), "splitTextEdit");
    m_blankLineOption = named(new QRadioButton(tr("Split at every &blank line"), this), "blankLineOption");
    m_lineBytesOption = named(new QRadioButton(tr("Every n b&ytes, whole lines"), this), "lineBytesOption");
    m_partSizeEdit = named(new QLineEdit(this), "partSizeEdit");
    m_partSizeEdit->setPlaceholderText(tr("a size, e.g. 500K, 10M or 1G"));
    m_intoPartsOption = named(new QRadioButton(tr("Into n &parts"), this), "intoPartsOption");
    m_partCountEdit = named(new QLineEdit(this), "partCountEdit");
    m_patternOption = named(new QRadioButton(tr("New part at each line matc&hing"), this), "patternOption");
    m_patternEdit = named(new QLineEdit(this), "patternEdit");
    m_patternEdit->setPlaceholderText(tr("a regular expression, e.g. ^Chapter"));
    m_keyOption = named(new QRadioButton(tr("A file for each &value of"), this), "keyOption");
    m_keySourceBox = named(new QComboBox(this), "keySourceBox");
    m_keySourceBox->addItems({tr("field n"), tr("what this pattern captures"), tr("hour of the time stamp"),
                              tr("day of the time stamp"), tr("week of the time stamp"),
                              tr("n minutes of the time stamp")});
    m_keyEdit = named(new QLineEdit(this), "keyEdit");
    m_rangeButton = named(new QPushButton(this), "timeRangeButton");
    m_headerCheck = named(new QCheckBox(tr("&Repeat the first n line(s) in every part"), this), "headerCheck");
    m_headerLinesEdit = named(new QLineEdit(this), "headerLinesEdit");
    m_csvCheck = named(new QCheckBox(tr("Records are CSV (keep line breaks inside &quotes)"), this), "csvCheck");
    m_delimiterBox = named(new QComboBox(this), "delimiterBox");
    m_delimiterBox->setEditable(true);
    m_delimiterBox->addItems({QStringLiteral(","), QStringLiteral(";"), tr("tab"), QStringLiteral("|")});
    m_delimiterBox->setInsertPolicy(QComboBox::NoInsert);
    // No key of the keyboard is left for the delimiter: it is the field
    // after the CSV box (Alt+Q, then Tab), and named for a screen reader.
    m_delimiterLabel = new QLabel(tr("Delimiter:"), this);
    // This is checked before connectHandlers runs, so the default rule does not reach the store.
    m_everyNLinesOption->setChecked(true);
    m_moreButton = named(new QPushButton(tr("Mor&e\u2026"), this), "moreButton");
    // The dialog shares the panel's store, and its choices are merged in addChoices,
    // showApplicable and ruleFromFields.
    m_more = new MoreOptionsDialog(m_store, this);

    // The range button follows the blank-line option here because it sits on that option's row.
    m_controls.tabOrder = {m_everyNLinesOption, m_lineCountEdit,   m_splitTextOption, m_splitTextEdit,
                           m_blankLineOption,   m_rangeButton,     m_lineBytesOption, m_partSizeEdit,
                           m_intoPartsOption,   m_partCountEdit,   m_patternOption,   m_patternEdit,
                           m_keyOption,         m_keySourceBox,    m_keyEdit,         m_headerCheck,
                           m_headerLinesEdit,   m_moreButton,      m_csvCheck,        m_delimiterBox};
    m_controls.handTargets = {m_moreButton};
    m_controls.resetTargets = {this,           m_everyNLinesOption, m_splitTextOption, m_blankLineOption,
                               m_lineCountEdit, m_splitTextEdit,    m_lineBytesOption, m_partSizeEdit,
                               m_intoPartsOption, m_partCountEdit,  m_patternOption,   m_patternEdit,
                               m_headerCheck,   m_headerLinesEdit,  m_csvCheck,        m_delimiterBox,
                               m_keyOption,     m_keySourceBox,     m_keyEdit,         m_rangeButton};
}

void RuleOptionsPanel::layOutControls()
{
    // An indented field under the first two rules gets the same minimum height as every other
    // row's control and a left indent under its caption.
    const auto indented = [this](QWidget* w) {
        w->setMinimumHeight(twips(this, 390));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(twips(this, 240), 0, 0, 0);
        row->addWidget(w);
        return row;
    };
    // A value goes beside its caption, so that the column stays within a
    // small screen as options are added: a short one at most `width` wide,
    // a pattern or a key (no width) over the rest of the row.
    const auto beside = [this](std::initializer_list<QWidget*> widgets, QWidget* value, int width = 0) {
        auto* row = new QHBoxLayout;
        for (QWidget* w : widgets) {
            w->setMinimumHeight(twips(this, 390));
            row->addWidget(w);
        }
        value->setMinimumHeight(twips(this, 390));
        // With no width the value takes all the room left on the row. Otherwise it is capped at
        // that width, and the stretch after it keeps it beside its caption.
        if (width == 0) {
            row->addWidget(value, 1);
            return row;
        }
        value->setMaximumWidth(twips(this, width));
        row->addWidget(value);
        row->addStretch(1);
        return row;
    };
    // The first three rules as they always stood, the added ones below them
    // in the same style, and the header and CSV options last.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(twips(this, 240), twips(this, 60), twips(this, 240), twips(this, 90));
    layout->setSpacing(twips(this, 45));
    layout->addWidget(m_everyNLinesOption);
    layout->addLayout(indented(m_lineCountEdit));
    layout->addWidget(m_splitTextOption);
    layout->addLayout(indented(m_splitTextEdit));
    // The time range applies to (nearly) every rule; it takes the room
    // left on the row of the one rule that has no field.
    auto* blankLineRow = new QHBoxLayout;
    blankLineRow->addWidget(m_blankLineOption);
    blankLineRow->addStretch(1);
    blankLineRow->addWidget(m_rangeButton);
    layout->addLayout(blankLineRow);
    layout->addLayout(beside({m_lineBytesOption}, m_partSizeEdit, 1500));
    layout->addLayout(beside({m_intoPartsOption}, m_partCountEdit, 1500));
    layout->addLayout(beside({m_patternOption}, m_patternEdit));
    layout->addLayout(beside({m_keyOption, m_keySourceBox}, m_keyEdit));
    // The choices there is no room for open from the end of the header's row.
    QHBoxLayout* header = beside({m_headerCheck}, m_headerLinesEdit, 1500);
    m_moreButton->setMinimumHeight(twips(this, 390));
    header->addWidget(m_moreButton);
    layout->addLayout(header);
    layout->addLayout(beside({m_csvCheck, m_delimiterLabel}, m_delimiterBox, 1200));
}

void RuleOptionsPanel::describeControls()
{
    // The captioned controls speak for themselves; the fields get a name.
    const struct {
        QWidget* widget;
        QString name;
        QString description;
    } fields[] = {
        {m_lineCountEdit, tr("Number of lines"), tr("A new part every this many lines.")},
        {m_splitTextEdit, tr("Text to split at"), tr("A part ends after every occurrence of this text, in any letter case.")},
        {m_partSizeEdit, tr("Part size"), tr("The most bytes a part holds, whole lines only: a number with K, M or G.")},
        {m_partCountEdit, tr("Number of parts"), tr("The file is cut into this many parts of nearly equal size.")},
        {m_patternEdit, tr("Line pattern"), tr("Each line that matches this regular expression begins a new part.")},
        {m_keySourceBox, tr("Key source"),
         tr("Where each line's key comes from: a field, what a pattern captures, or the span of its time stamp "
            "(in UTC, a week from Monday; a line without one goes with the line before it).")},
        {m_keyEdit, tr("Key"),
         tr("The field number (from 1), the regular expression whose match, or first group, is each line's key, or "
            "the number of minutes of each span (they restart at midnight). Each key gets a file of its own.")},
        {m_headerLinesEdit, tr("Number of header lines"), tr("These first lines are repeated at the top of every part.")},
        {m_delimiterBox, tr("Field delimiter"),
         tr("The character between the fields of a CSV record: a comma, a semicolon, tab, a bar or another.")},
    };
    for (const auto& f : fields) {
        f.widget->setAccessibleName(f.name);
        f.widget->setAccessibleDescription(f.description);
    }
    m_moreButton->setAccessibleName(tr("More split options"));
    // The box's own name is its text on some platforms; its field keeps the name.
    m_delimiterBox->lineEdit()->setAccessibleName(m_delimiterBox->accessibleName());
}

void RuleOptionsPanel::connectHandlers()
{
    const std::pair<QRadioButton*, int> rules[] = {
        {m_everyNLinesOption, EveryNLines}, {m_splitTextOption, AtText},     {m_blankLineOption, AtBlankLines},
        {m_lineBytesOption, LineBytes},     {m_intoPartsOption, IntoParts},  {m_patternOption, AtPattern},
        {m_keyOption, ByKey}};
    // A switch toggles both the old option (off) and the new one (on). Only the one turned on
    // passes here, so each change reaches splitModeSelected once.
    for (const auto& [option, mode] : rules)
        connect(option, &QRadioButton::toggled, this, [this, mode = mode](bool on) {
            if (on)
                splitModeSelected(mode);
        });
    // Typing in a rule's field selects its rule and stores the text.
    const struct {
        QLineEdit* field;
        QRadioButton* option;
        int mode;
        QString key;
    } ruleFields[] = {
        {m_lineCountEdit, m_everyNLinesOption, EveryNLines, key::numberOfLines},
        {m_splitTextEdit, m_splitTextOption, AtText, key::everyXCharacter},
        {m_partSizeEdit, m_lineBytesOption, LineBytes, key::partSize},
        {m_partCountEdit, m_intoPartsOption, IntoParts, key::numberOfParts},
        {m_patternEdit, m_patternOption, AtPattern, key::linePattern},
    };
    // This also fires when restore() sets a field's text, which checks that field's rule in
    // passing; restore relies on this for its order.
    for (const auto& f : ruleFields)
        connect(f.field, &QLineEdit::textChanged, this,
                [this, option = f.option, mode = f.mode, key = f.key](const QString& text) {
                    selectSplitMode(option, mode);
                    m_store.store(key, text);
                });
    // The key's field holds the field number or the pattern, each kept
    // under its own key while the other is shown.
    connect(m_keyEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // These are indexed by source: field 0, pattern 1, and the minutes source (the last one)
        // mapped to 2.
        static const QString keys[] = {key::keyField, key::keyPattern, key::spanMinutes};
        const int source = m_keySourceBox->currentIndex();
        // Hour, day and week have no text. showKeySource clearing the field for them therefore
        // overwrites none of the kept texts.
        if (!keyHasText(source))
            return;
        m_keyTexts[source] = text;
        selectSplitMode(m_keyOption, ByKey);
        m_store.store(keys[source == KeyOfMinutes ? 2 : source], text);
    });
    connect(m_keySourceBox, &QComboBox::currentIndexChanged, this, [this](int source) {
        showKeySource(source);
        emit choiceChanged();
        // An index of -1 (an emptied box) is clamped to 0 and stored as the field source.
        m_store.store(key::keySource, keySourceNames[std::clamp(source, 0, int(KeyOfMinutes))]);
        // While loading, the stored rule decides which option is checked, not a change of source.
        if (!m_loading)
            selectSplitMode(m_keyOption, ByKey);
    });
    connect(m_rangeButton, &QPushButton::clicked, this, &RuleOptionsPanel::editTimeRange);
    connect(m_headerCheck, &QCheckBox::toggled, this, [this](bool on) { m_store.store(key::repeatHeader, truthText(on)); });
    connect(m_headerLinesEdit, &QLineEdit::textChanged, this, &RuleOptionsPanel::headerLinesEdited);
    connect(m_csvCheck, &QCheckBox::toggled, this, [this](bool on) { m_store.store(key::csvRecords, truthText(on)); });
    connect(m_delimiterBox, &QComboBox::editTextChanged, this, &RuleOptionsPanel::delimiterEdited);
    // The dialog opens window-modal and this returns at once; its changes come back through its
    // choiceChanged.
    connect(m_moreButton, &QPushButton::clicked, m_more, &QDialog::open);
    connect(m_more, &MoreOptionsDialog::choiceChanged, this, &RuleOptionsPanel::choiceChanged);
    // Return in a field starts a run.
    for (QLineEdit* field : {m_lineCountEdit, m_splitTextEdit, m_partSizeEdit, m_partCountEdit, m_patternEdit,
                             m_keyEdit, m_headerLinesEdit, m_delimiterBox->lineEdit()})
        connect(field, &QLineEdit::returnPressed, this, &RuleOptionsPanel::startRequested);
}

void RuleOptionsPanel::restore(ErrorTrap& trap)
{
    // While loading, splitModeSelected stores no rule, and editing the header or the delimiter
    // ticks no box. The field texts themselves are still written back to the store.
    m_loading = true;
    // The added rules' fields come first: the lines and characters boxes
    // below still select their modes in passing, as they always did.
    m_partSizeEdit->setText(m_store.value(key::partSize, QStringLiteral("1M")));
    m_partCountEdit->setText(m_store.value(key::numberOfParts, QStringLiteral("2")));
    m_patternEdit->setText(m_store.value(key::linePattern, QStringLiteral("^#")));
    m_keyTexts[KeyOfField] = m_store.value(key::keyField, QStringLiteral("1"));
    m_keyTexts[KeyOfPattern] = m_store.value(key::keyPattern, QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d)"));
    m_keyTexts[KeyOfMinutes] = m_store.value(key::spanMinutes, QStringLiteral("15"));
    // An unknown source is a field's, as it always was.
    const QString storedSource = m_store.value(key::keySource, QString());
    // If the stored name matches none of the sources, the field source is kept.
    int keySource = KeyOfField;
    for (int source = KeyOfField; source <= KeyOfMinutes; ++source)
        if (storedSource == keySourceNames[source])
            keySource = source;
    // setCurrentIndex emits nothing when the index is already current, so showKeySource is called
    // directly in that case. Otherwise the index handler shows the source and stores its name.
    if (m_keySourceBox->currentIndex() == keySource)
        showKeySource(keySource);
    else
        m_keySourceBox->setCurrentIndex(keySource);
    m_rangeStart = m_store.value(key::rangeStart, QString());
    m_rangeEnd = m_store.value(key::rangeEnd, QString());
    showTimeRange();
    m_headerLinesEdit->setText(m_store.value(key::headerLines, QStringLiteral("1")));
    trap.run(134, [&] { m_headerCheck->setChecked(parseTruth(m_store.value(key::repeatHeader, truthText(false)))); });
    // Setting the text runs delimiterEdited, which stores the token again but ticks no CSV box
    // while loading.
    m_delimiterBox->setEditText(shownDelimiter(m_store.value(key::fieldDelimiter, QStringLiteral(","))));
    trap.run(136, [&] { m_csvCheck->setChecked(parseTruth(m_store.value(key::csvRecords, truthText(false)))); });
    // The More dialog restores its own choices before the panel's last fields and options are set.
    m_more->restore();
    // These two fields select their rules in passing, the characters rule last. The stored mode
    // below then picks one of the first three, and any other mode leaves the last rule selected in
    // passing.
    m_lineCountEdit->setText(m_store.value(key::numberOfLines, QStringLiteral("3")));
    m_splitTextEdit->setText(m_store.value(key::everyXCharacter, QStringLiteral(",")));
    const QString mode = m_store.value(key::splitOption, QStringLiteral("1"));
    if (mode == QLatin1String("1"))
        m_everyNLinesOption->setChecked(true);
    else if (mode == QLatin1String("2"))
        m_splitTextOption->setChecked(true);
    else if (mode == QLatin1String("3"))
        m_blankLineOption->setChecked(true);
    // The added rule is read last, so when one is stored it wins over the mode above. An empty or
    // unknown value keeps that mode.
    const QString rule = m_store.value(key::splitRule, QString());
    if (rule == QLatin1String("Bytes"))
        m_lineBytesOption->setChecked(true);
    else if (rule == QLatin1String("Parts"))
        m_intoPartsOption->setChecked(true);
    else if (rule == QLatin1String("Pattern"))
        m_patternOption->setChecked(true);
    else if (rule == QLatin1String("Key"))
        m_keyOption->setChecked(true);
    m_loading = false;
}

// choiceChanged is emitted even while loading, so the rest of the window follows each option that
// is checked. Only the store is skipped.
void RuleOptionsPanel::splitModeSelected(int mode)
{
    emit choiceChanged();
    if (m_loading)
        return;
    switch (mode) {
    // The added rules go under their own key as a name. The first three rules keep their number
    // under the old key, as restore reads it: 1 for lines, 2 for characters, 3 for blank lines.
    case LineBytes: m_store.store(key::splitRule, QStringLiteral("Bytes")); break;
    case IntoParts: m_store.store(key::splitRule, QStringLiteral("Parts")); break;
    case AtPattern: m_store.store(key::splitRule, QStringLiteral("Pattern")); break;
    case ByKey: m_store.store(key::splitRule, QStringLiteral("Key")); break;
    default:
        m_store.store(key::splitOption, QString::number(mode));
        // Only while an added rule was stored does the old key need its say back.
        if (!m_store.value(key::splitRule, QString()).isEmpty())
            m_store.store(key::splitRule, QString());
        break;
    }
}

void RuleOptionsPanel::selectSplitMode(QRadioButton* option, int mode)
{
    // An option that is already checked emits no toggled, so its mode is reported here directly.
    // Otherwise checking it reports the mode through the toggled handler.
    if (option->isChecked())
        splitModeSelected(mode);
    else
        option->setChecked(true);
}

void RuleOptionsPanel::headerLinesEdited(const QString& text)
{
    // Typing a header count ticks the repeat box, except while restoring.
    if (!m_loading)
        m_headerCheck->setChecked(true);
    m_store.store(key::headerLines, text);
}

void RuleOptionsPanel::showKeySource(int source)
{
    // Hour, day and week get no placeholder, because their field is greyed out.
    m_keyEdit->setPlaceholderText(source == KeyOfField     ? tr("a field number, e.g. 3")
                                  : source == KeyOfPattern ? tr("a regular expression, e.g. ^(\\d{4}-\\d\\d-\\d\\d)")
                                  : source == KeyOfMinutes ? tr("n, e.g. 15")
                                                           : QString());
    // An hour, a day or a week needs no text: the field stays empty and greyed out.
    m_keyEdit->setText(keyHasText(source) ? m_keyTexts[source] : QString());
    m_keyEdit->setEnabled(keyHasText(source));
}

void RuleOptionsPanel::editTimeRange()
{
    // The dialog starts from the current bounds. Only accepting it stores both bounds, refreshes
    // the button and reports the change.
    auto* dialog = new TimeRangeDialog(m_rangeStart, m_rangeEnd, this);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        m_rangeStart = dialog->start();
        m_rangeEnd = dialog->end();
        m_store.store(key::rangeStart, m_rangeStart);
        m_store.store(key::rangeEnd, m_rangeEnd);
        showTimeRange();
        emit choiceChanged();
    });
    dialog->open();
}

void RuleOptionsPanel::showTimeRange()
{
    // The button shows the times of a range (a date alone where no time is
    // given); its tooltip the range as typed.
    const auto brief = [](const QString& bound) {
        // The text after the first 'T' or space is kept, trimmed. A bound with neither, or with
        // nothing after it, is shown whole. For example, "D 10:30" gives "10:30".
        const QString time = bound.section(QRegularExpression(QStringLiteral("[T ]")), 1).trimmed();
        return time.isEmpty() ? bound : time;
    };
    const bool set = !m_rangeStart.isEmpty() || !m_rangeEnd.isEmpty();
    if (!set)
        m_rangeButton->setText(tr("Time &window\u2026"));
    else if (m_rangeEnd.isEmpty())
        m_rangeButton->setText(tr("Time &window: from %1\u2026").arg(brief(m_rangeStart)));
    else if (m_rangeStart.isEmpty())
        m_rangeButton->setText(tr("Time &window: until %1\u2026").arg(brief(m_rangeEnd)));
    else
        m_rangeButton->setText(tr("Time &window: %1\u2013%2\u2026").arg(brief(m_rangeStart), brief(m_rangeEnd)));
    if (!m_rangeButton->isEnabled())
        return;  // its tooltip says why it is greyed out
    if (!set)
        m_rangeButton->setToolTip(tr("Split only the lines between two times."));
    else if (m_rangeEnd.isEmpty())
        m_rangeButton->setToolTip(tr("Only the lines from %1 on are split.").arg(m_rangeStart));
    else if (m_rangeStart.isEmpty())
        m_rangeButton->setToolTip(tr("Only the lines before %1 are split.").arg(m_rangeEnd));
    else
        m_rangeButton->setToolTip(tr("Only the lines from %1 until %2 are split.").arg(m_rangeStart, m_rangeEnd));
}

void RuleOptionsPanel::delimiterEdited(const QString& text)
{
    // The delimiter is the records' when CSV, and the fields' of a file per
    // field value either way: only then is it no sign of CSV.
    const bool keyFields = m_keyOption->isChecked() && m_keySourceBox->currentIndex() == KeyOfField;
    // A delimiter typed while the key rule reads fields leaves the CSV box as it is; in any other
    // case it ticks the box. The token is stored either way.
    if (!m_loading && !keyFields)
        m_csvCheck->setChecked(true);
    m_store.store(key::fieldDelimiter, delimiterToken(text));
}

void RuleOptionsPanel::firstFileAdded(const FilePath& path)
{
    // The extension is the text after the last dot, in lower case; a name with no dot counts as
    // its whole self. For example, "data.TSV" ticks CSV and shows a tab, while "notes.txt" unticks
    // CSV.
    const QString extension = path.fileName().section(QLatin1Char('.'), -1).toLower();
    const bool tsv = extension == QLatin1String("tsv");
    m_csvCheck->setChecked(tsv || extension == QLatin1String("csv"));
    // A .csv file keeps the delimiter chosen before (a semicolon, say), but not a tab.
    if (tsv)
        m_delimiterBox->setEditText(tr("tab"));
    else if (m_csvCheck->isChecked() && delimiterToken(m_delimiterBox->currentText()) == QLatin1String("tab"))
        m_delimiterBox->setEditText(QStringLiteral(","));
}

SplitRule RuleOptionsPanel::chosenRule() const
{
    // The blank-line option is not in this list; it is the result when none of these options and
    // not the key option is checked.
    const std::pair<QRadioButton*, SplitRule> options[] = {
        {m_everyNLinesOption, SplitRule::EveryNLines}, {m_splitTextOption, SplitRule::AtText},
        {m_lineBytesOption, SplitRule::LineBytes},     {m_intoPartsOption, SplitRule::IntoParts},
        {m_patternOption, SplitRule::AtPattern}};
    for (const auto& [option, rule] : options)
        if (option->isChecked())  // "r/N" in the number of parts: the lines dealt to N files in turn
            return rule == SplitRule::IntoParts && isRoundRobinText(m_partCountEdit->text().toStdString())
                       ? SplitRule::RoundRobin
                       : rule;
    if (m_keyOption->isChecked())
        switch (m_keySourceBox->currentIndex()) {
        case KeyOfField: return SplitRule::ByField;
        case KeyOfPattern: return SplitRule::ByCapture;
        // Hour, day, week and n minutes all give ByTime, and so does an index of -1;
        // ruleParameterFromFields tells them apart.
        default: return SplitRule::ByTime;
        }
    return SplitRule::AtBlankLines;
}

bool RuleOptionsPanel::rangeInEffect() const
{
    // A greyed-out button means the window is refused for the current choice, so a stored range is
    // then not in effect.
    return m_rangeButton->isEnabled() && (!m_rangeStart.isEmpty() || !m_rangeEnd.isEmpty());
}

std::optional<TimeReading> RuleOptionsPanel::timeReading() const
{
    // The window reads the recognised forms, in UTC.
    if (chosenRule() == SplitRule::ByTime || rangeInEffect())
        return TimeReading{};
    return std::nullopt;
}

void RuleOptionsPanel::addChoices(Choice& choice) const
{
    // A greyed-out box is not in effect, whatever it holds.
    choice.with(Option::Csv, m_csvCheck->isEnabled() && m_csvCheck->isChecked())
        .with(Option::Header, m_headerCheck->isChecked())
        .with(Option::Since, rangeInEffect() && !m_rangeStart.isEmpty())
        .with(Option::Until, rangeInEffect() && !m_rangeEnd.isEmpty());
    m_more->addChoices(choice);
}

void RuleOptionsPanel::showApplicable(const Choice& choice)
{
    const std::optional<Refusal> csv = refusalOf(Option::Csv, choice);
    offerControls({m_csvCheck}, csv);
    // Typing a delimiter ticks the CSV box, so it applies wherever the box can.
    offerControls({m_delimiterLabel, m_delimiterBox}, refusalOf(Option::Delimiter, Choice(choice).with(Option::Csv, !csv)));
    offerControls({m_rangeButton}, refusalOf(Option::Since, choice));
    // This is refreshed after the button's state is set, so a greyed-out button keeps the tooltip
    // that says why.
    showTimeRange();
    m_more->showApplicable(choice);
    // The summary is refreshed last, after the dialog has applied the choice to its own controls.
    showMoreSummary();
}

void RuleOptionsPanel::showMoreSummary()
{
    const QStringList inEffect = m_more->summary();
    // For example, two choices in effect show "More (2 set)…". The accessible description follows
    // the tooltip.
    m_moreButton->setText(inEffect.isEmpty() ? tr("Mor&e\u2026") : tr("Mor&e (%n set)\u2026", nullptr, inEffect.size()));
    const QString said = inEffect.join(QStringLiteral("; "));
    m_moreButton->setToolTip(
        said.isEmpty() ? tr("Limits beside the rule, buckets, the byte-order mark and a template for the names") : said);
    m_moreButton->setAccessibleDescription(m_moreButton->toolTip());
}

QWidget* RuleOptionsPanel::controlOf(Option option) const
{
    switch (option) {
    case Option::Csv: return m_csvCheck;
    case Option::Delimiter: return m_delimiterBox;
    case Option::Header: return m_headerCheck;
    // Both bounds belong to the one range button; every other option is the More dialog's to name.
    case Option::Since:
    case Option::Until: return m_rangeButton;
    default: return m_more->controlOf(option);
    }
}

namespace {
// toStdString gives the field's text as UTF-8.
std::string utf8(const QLineEdit* edit) { return edit->text().toStdString(); }
}  // namespace

Reason RuleOptionsPanel::ruleParameterFromFields(Rule& rule, QWidget*& field) const
{
    Reason problem;
    // field ends up as the control that was read, so the caller can point to it on a problem. The
    // blank-line rule reads none and leaves it null.
    field = nullptr;
    switch (rule.kind) {
    case SplitRule::EveryNLines:
        problem = parseLineCount(utf8(m_lineCountEdit), rule.count);
        field = m_lineCountEdit;
        break;
    case SplitRule::AtText: {
        // Code points are used so that a character outside the basic plane counts as one
        // character, not two.
        const QList<uint> codePoints = m_splitTextEdit->text().toUcs4();
        rule.text.assign(codePoints.begin(), codePoints.end());
        problem = checkSplitText(rule.text);
        field = m_splitTextEdit;
        break;
    }
    case SplitRule::LineBytes:
        problem = parseSize(utf8(m_partSizeEdit), rule.count);
        field = m_partSizeEdit;
        break;
    case SplitRule::IntoParts:
        problem = parsePartCount(utf8(m_partCountEdit), rule.count);
        field = m_partCountEdit;
        break;
    case SplitRule::RoundRobin:
        problem = parseRoundRobin(utf8(m_partCountEdit), rule.count);
        field = m_partCountEdit;
        break;
    case SplitRule::AtPattern:
        rule.pattern = utf8(m_patternEdit);
        problem = checkPattern(rule.pattern);
        field = m_patternEdit;
        break;
    case SplitRule::ByField:
        problem = parseKeyField(utf8(m_keyEdit), rule.keyField);
        field = m_keyEdit;
        break;
    case SplitRule::ByCapture:
        rule.pattern = utf8(m_keyEdit);
        problem = checkKeyPattern(rule.pattern);
        field = m_keyEdit;
        break;
    case SplitRule::ByTime: {
        static constexpr TimeSpan spans[] = {{TimeSpan::Unit::Hours, 1}, {TimeSpan::Unit::Days, 1},
                                             {TimeSpan::Unit::Weeks, 1}};
        const int source = m_keySourceBox->currentIndex();
        if (source != KeyOfMinutes) {
            // Hour, day and week map to spans 0 to 2. The clamp sends any other index, such as -1,
            // to the hour span.
            rule.span = spans[std::clamp(source - KeyOfHour, 0, 2)];
            break;
        }
        // A bare number is of minutes; "90m" or "2h" as the command line takes them.
        std::string minutes = utf8(m_keyEdit);
        bool digits = !minutes.empty();
        for (char c : minutes)
            digits = digits && ((c >= '0' && c <= '9') || c == ' ');
        // For example, "15" becomes "15m" and "2h" is passed as typed. An empty field is not
        // digits, so it is passed empty and the parser judges it.
        problem = parseTimeSpan(digits ? minutes + "m" : minutes, rule.span);
        field = m_keyEdit;
        break;
    }
    case SplitRule::AtBlankLines: break;
    }
    return problem;
}

Reason RuleOptionsPanel::ruleFromFields(Rule& rule, QWidget*& field) const
{
    rule.kind = chosenRule();
    // The checks run in order, and the first problem stops the later ones. field then names the
    // control to blame: the range button for the window, the header count, the delimiter box, or
    // the CSV box for a rule that clashes with CSV.
    Reason problem = ruleParameterFromFields(rule, field);
    if (!problem && rangeInEffect()) {
        bool startAtFault = false;
        problem = readTimeRange(m_rangeStart, m_rangeEnd, rule.since, rule.until, startAtFault);
        field = m_rangeButton;
    }
    if (!problem)
        problem = m_more->limitsFromFields(rule, field);
    if (!problem && m_headerCheck->isChecked()) {
        problem = parseHeaderLines(utf8(m_headerLinesEdit), rule.headerLines);
        field = m_headerLinesEdit;
    }
    // The delimiter is the CSV records' and a key field's.
    const bool csv = m_csvCheck->isChecked() && m_csvCheck->isEnabled();
    // The delimiter is read only when CSV is ticked and enabled, or when lines are keyed by field.
    // In every other case the rule keeps the delimiter it had.
    if (!problem && (csv || rule.kind == SplitRule::ByField)) {
        rule.csv = csv;
        problem = parseDelimiter(delimiterToken(m_delimiterBox->currentText()).toStdString(), rule.delimiter);
        field = m_delimiterBox;
        if (!problem) {
            problem = checkRule(rule);  // a rule that cuts inside lines
            field = csv ? static_cast<QWidget*>(m_csvCheck) : m_delimiterBox;
        }
    }
    // On success no control is left named, even though the last check set one.
    if (!problem)
        field = nullptr;
    return problem;
}

}  // namespace lattisaw
