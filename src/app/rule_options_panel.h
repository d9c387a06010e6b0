// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// "Split Options": the rule (every n lines, at a text, at blank lines, by
/// size, into n parts, at a pattern, a file for each value or span of time)
/// with its field, the time range, the header lines, CSV records and their
/// delimiter, and "More..." beside them for the limits, buckets, the mark's
/// place and the name template (MoreOptionsDialog). It keeps each choice
/// under its settings key and turns its fields into the engine's rule.

#include <QGroupBox>
#include <QString>

#include <optional>

#include "app/panel_support.h"
#include "split/base/reason.h"
#include "split/request/option_table.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lattisaw {

class ErrorTrap;
class FilePath;
class MoreOptionsDialog;

class RuleOptionsPanel : public QGroupBox {
    Q_OBJECT
public:
    RuleOptionsPanel(ChoiceStore& store, QWidget* parent);

    /// Shows the stored choices (the start-up's statements 134 and 136 run
    /// through its trap).
    void restore(ErrorTrap& trap);

    /// The rule chosen, and the options of this panel in effect.
    SplitRule chosenRule() const;
    /// How time stamps are read, while the rule or the range reads them.
    std::optional<TimeReading> timeReading() const;
    void addChoices(Choice& choice) const;
    /// Greys out the controls whose options cannot apply, saying why.
    void showApplicable(const Choice& choice);
    /// The control of an option of this panel, or null.
    QWidget* controlOf(Option option) const;

    /// The rule the fields give, checked as the command line checks it. On
    /// a problem: the reason, and the control that holds it.
    Reason ruleFromFields(Rule& rule, QWidget*& field) const;
    /// "More...": the limits, buckets, the mark's place and the name template.
    MoreOptionsDialog& moreOptions() const { return *m_more; }

    /// The first file added to an empty list says whether the records are
    /// CSV: a .csv or .tsv file ticks the box (with a tab for .tsv), any
    /// other file clears it.
    void firstFileAdded(const FilePath& path);

    const PanelControls& controls() const { return m_controls; }

signals:
    /// The rule, or an option the greying depends on, changed.
    void choiceChanged();
    /// Return was pressed in a field.
    void startRequested();

private:
    /// The rules: 1 to 3 are stored under "Split Option", the others under "Split Rule".
    enum SplitMode { EveryNLines = 1, AtText, AtBlankLines, LineBytes, IntoParts, AtPattern, ByKey };
    /// Where a file per key takes its key from: the items of m_keySourceBox,
    /// a field, a pattern's capture or a span of the time stamp.
    enum KeySource { KeyOfField, KeyOfPattern, KeyOfHour, KeyOfDay, KeyOfWeek, KeyOfMinutes };
    /// The key's field holds a text for these sources only.
    static bool keyHasText(int source) { return source == KeyOfField || source == KeyOfPattern || source == KeyOfMinutes; }

    void buildControls();
    void layOutControls();
    void describeControls();
    void connectHandlers();
    void splitModeSelected(int mode);
    /// Selects a rule as a click on its option does.
    void selectSplitMode(QRadioButton* option, int mode);
    void headerLinesEdited(const QString& text);
    void delimiterEdited(const QString& text);
    /// The rule's own parameter (the count, size, text, pattern or key).
    Reason ruleParameterFromFields(Rule& rule, QWidget*& field) const;
    /// Shows the field number or the pattern in the key's field.
    void showKeySource(int source);
    /// A tab as the delimiter box shows it, in the window's language, and as
    /// the engine and the store take it ("tab"); any other text as it is.
    static QString delimiterToken(const QString& shown);
    static QString shownDelimiter(const QString& token);
    bool rangeInEffect() const;
    /// Asks for the time range in its own dialog; OK keeps it.
    void editTimeRange();
    /// Says on the range's button whether a range is set, and in its tooltip which.
    void showTimeRange();
    /// Says on "More..." how many of its choices are in effect, and which.
    void showMoreSummary();

    ChoiceStore& m_store;
    bool m_loading = false;
    PanelControls m_controls;

    QRadioButton* m_everyNLinesOption = nullptr;
    QLineEdit* m_lineCountEdit = nullptr;
    QRadioButton* m_splitTextOption = nullptr;
    QLineEdit* m_splitTextEdit = nullptr;
    QRadioButton* m_blankLineOption = nullptr;
    QRadioButton* m_lineBytesOption = nullptr;
    QLineEdit* m_partSizeEdit = nullptr;
    QRadioButton* m_intoPartsOption = nullptr;
    QLineEdit* m_partCountEdit = nullptr;
    QRadioButton* m_patternOption = nullptr;
    QLineEdit* m_patternEdit = nullptr;
    QRadioButton* m_keyOption = nullptr;
    QComboBox* m_keySourceBox = nullptr;
    QLineEdit* m_keyEdit = nullptr;  // the field number or the pattern, as m_keySourceBox says
    QString m_keyTexts[KeyOfMinutes + 1];  // the field number, the pattern and the minutes, by KeySource
    QPushButton* m_rangeButton = nullptr;
    QString m_rangeStart, m_rangeEnd;  // the time range as typed; both empty: none
    QCheckBox* m_headerCheck = nullptr;
    QLineEdit* m_headerLinesEdit = nullptr;
    QCheckBox* m_csvCheck = nullptr;
    QComboBox* m_delimiterBox = nullptr;
    QLabel* m_delimiterLabel = nullptr;
    QPushButton* m_moreButton = nullptr;
    MoreOptionsDialog* m_more = nullptr;
};

}  // namespace lattisaw
