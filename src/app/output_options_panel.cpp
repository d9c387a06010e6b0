// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/output_options_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/dialog_services.h"
#include "app/error_report.h"
#include "app/startup_helpers.h"
#include "split/request/compression.h"

namespace lattisaw {

/// A line of text cut to the room it is given, with "…"; the whole text in
/// its tooltip.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // QLabel::setText is not virtual, so this hides it rather than overriding it: elision happens
    // only when the call goes through an ElidedLabel.
    void setText(const QString& text)
    {
        m_full = text;
        setToolTip(text);
        // The accessible name holds the full text, so a screen reader never reads the cut-off
        // form.
        setAccessibleName(text);
        showElided();
    }
    // A minimum width of 0 lets the layout shrink the label below its text's width; elision then
    // shortens what is shown. The height stays the label's own.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // The room changed, so the shown text is cut again from the kept full text.
        showElided();
    }

private:
    // Text wider than width() loses its end to "…"; text that fits is shown whole.
    void showElided() { QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width())); }
    QString m_full;
};

OutputOptionsPanel::OutputOptionsPanel(ChoiceStore& store, DialogServices& ui, QWidget* parent)
    : QWidget(parent), m_store(store), m_ui(ui)
{
    setObjectName(QStringLiteral("outputPanel"));
    buildSaveOptions();
    buildOutputOptions();
    // The save options, the row that shows the output options, and those.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(twips(this, 60));
    layout->addWidget(m_saveOptionsBox);
    layout->addLayout(m_optionsRow);
    layout->addWidget(m_outputOptionsBox);
    // The order Tab follows through the panel's controls. addToOptionsRow later inserts controls
    // right after the options button.
    m_controls.tabOrder = {m_toFolderOption,      m_outputFolderEdit,    m_browseOutputButton, m_besideInputOption,
                           m_outputOptionsButton, m_digitsEdit,          m_startNumberEdit,    m_maxFilesEdit,
                           m_prefixEdit,          m_compressBox,         m_keepSubfoldersCheck, m_checksumListCheck};
    // The browse button is listed to get the hand pointer.
    m_controls.handTargets = {m_browseOutputButton};
    m_controls.resetTargets = {m_outputFolderBox, m_saveOptionsBox, m_checksumListCheck};
    m_controls.untouched = {m_toFolderOption, m_besideInputOption, m_outputFolderEdit};
    describeControls();
    connectHandlers();
}

void OutputOptionsPanel::buildSaveOptions()
{
    m_saveOptionsBox = named(new QGroupBox(tr("Save Option"), this), "saveOptionsBox");
    m_toFolderOption = named(new QRadioButton(tr("Save results to this fol&der:"), m_saveOptionsBox), "toFolderOption");
    m_besideInputOption = named(new QRadioButton(tr("Save results in folder of ori&ginal file"), m_saveOptionsBox),
                                "besideInputOption");
    m_outputFolderBox = named(new QGroupBox(m_saveOptionsBox), "outputFolderBox");
    m_outputFolderEdit = named(new QLineEdit(m_outputFolderBox), "outputFolderEdit");
    m_browseOutputButton = pushButton(tr("&..."), "browseOutputButton", m_outputFolderBox);
    // Checked before restore, so the panel starts saving to a folder when nothing is stored.
    m_toFolderOption->setChecked(true);
    m_outputFolderEdit->setMinimumHeight(twips(this, 345));
    m_browseOutputButton->setMinimumWidth(twips(this, 600));

    // The edit and the browse button share their own group box, so enabling or disabling that box
    // (saveOptionSelected, restore) greys both at once.
    auto* folderRow = new QHBoxLayout(m_outputFolderBox);
    folderRow->setContentsMargins(twips(this, 240), twips(this, 60), twips(this, 240), twips(this, 60));
    folderRow->setSpacing(twips(this, 90));
    folderRow->addWidget(m_outputFolderEdit, 1);
    folderRow->addWidget(m_browseOutputButton);

    auto* saveLayout = new QVBoxLayout(m_saveOptionsBox);
    saveLayout->setContentsMargins(twips(this, 240), twips(this, 60), twips(this, 240), twips(this, 90));
    saveLayout->setSpacing(twips(this, 45));
    saveLayout->addWidget(m_toFolderOption);
    // The indent puts the folder row under the first radio option.
    auto* folderIndent = new QHBoxLayout;
    folderIndent->setContentsMargins(twips(this, 240), 0, 0, 0);
    folderIndent->addWidget(m_outputFolderBox, 1);
    saveLayout->addLayout(folderIndent);
    saveLayout->addWidget(m_besideInputOption);
}

void OutputOptionsPanel::buildOutputOptions()
{
    // Shown on demand: how parts are named and where those of a folder tree
    // go. Options of further features join them here, two to a row, so the
    // window keeps its size.
    m_outputOptionsButton = named(new QToolButton(this), "outputOptionsButton");
    m_outputOptionsButton->setText(tr("Ou&tput Options"));
    m_outputOptionsButton->setCheckable(true);
    m_outputOptionsButton->setAutoRaise(true);
    m_outputOptionsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_outputOptionsButton->setArrowType(Qt::RightArrow);
    // Shows the output choices in effect while the section is folded.
    m_choicesLabel = named(new ElidedLabel(this), "outputChoicesLabel");
    QFont plain = font();
    // Non-bold whatever font the panel has.
    plain.setBold(false);
    m_choicesLabel->setFont(plain);
    m_optionsRow = new QHBoxLayout;
    m_optionsRow->addWidget(m_outputOptionsButton);
    m_optionsRow->addWidget(m_choicesLabel, 1);

    m_outputOptionsBox = named(new QGroupBox(this), "outputOptionsBox");
    m_digitsEdit = named(new QLineEdit(m_outputOptionsBox), "digitsEdit");
    m_startNumberEdit = named(new QLineEdit(m_outputOptionsBox), "startNumberEdit");
    m_prefixEdit = named(new QLineEdit(m_outputOptionsBox), "prefixEdit");
    m_prefixEdit->setPlaceholderText(tr("the file's own name"));
    m_keepSubfoldersCheck =
        named(new QCheckBox(tr("&Keep the subfolders of added folders"), m_outputOptionsBox), "keepSubfoldersCheck");
    m_compressBox = named(new QComboBox(m_outputOptionsBox), "compressBox");
    // Each item carries its Compression as int data. restore looks items up by that data and the
    // handlers read currentData; showChoicesInEffect relies on none being the first item.
    for (const Compression format : {Compression::None, Compression::Gzip, Compression::Zstd, Compression::Xz})
        m_compressBox->addItem(format == Compression::None ? tr("none")
                                                           : QString::fromLatin1(compressionName(format).data()),
                               int(format));
    m_checksumListCheck = named(new QCheckBox(tr("Write a checksum list of the parts (.sha&256)"), m_outputOptionsBox),
                                "checksumListCheck");
    m_maxFilesEdit = named(new QLineEdit(m_outputOptionsBox), "maxFilesEdit");
    // Creates a label in the options box whose mnemonic moves focus to the given field.
    const auto labelFor = [this](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, m_outputOptionsBox);
        label->setBuddy(field);
        return label;
    };
    m_digitsLabel = labelFor(tr("D&igits:"), m_digitsEdit);
    m_startNumberLabel = labelFor(tr("First n&umber:"), m_startNumberEdit);
    auto* grid = new QGridLayout(m_outputOptionsBox);
    grid->setContentsMargins(twips(this, 240), twips(this, 60), twips(this, 240), twips(this, 60));
    grid->setHorizontalSpacing(twips(this, 120));
    grid->setVerticalSpacing(twips(this, 45));
    grid->addWidget(m_digitsLabel, 0, 0);
    grid->addWidget(m_digitsEdit, 0, 1);
    grid->addWidget(m_startNumberLabel, 0, 2);
    grid->addWidget(m_startNumberEdit, 0, 3);
    // A file for each value's bound beside the numbers it has instead. The
    // last free key of the keyboard is the box's below: this field is
    // reached with Tab, and named for a screen reader.
    m_maxFilesLabel = new QLabel(tr("Most files:"), m_outputOptionsBox);
    grid->addWidget(m_maxFilesLabel, 0, 4);
    grid->addWidget(m_maxFilesEdit, 0, 5);
    grid->addWidget(labelFor(tr("Prefi&x:"), m_prefixEdit), 1, 0);
    grid->addWidget(m_prefixEdit, 1, 1, 1, 3);
    grid->addWidget(labelFor(tr("Compress (gz, &zst, xz):"), m_compressBox), 1, 4);
    grid->addWidget(m_compressBox, 1, 5);
    grid->addWidget(m_keepSubfoldersCheck, 2, 0, 1, 6);
    grid->addWidget(m_checksumListCheck, 3, 0, 1, 6);
    // The three field columns share spare width; the label columns keep their natural size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    // Hidden until the options button is toggled on.
    m_outputOptionsBox->setVisible(false);
}

void OutputOptionsPanel::addToOptionsRow(QWidget* control)
{
    // Each control goes just after the options button in the tab order. Adding A and then B gives
    // the order button, B, A.
    m_optionsRow->addWidget(control);
    m_controls.tabOrder.insert(m_controls.tabOrder.indexOf(m_outputOptionsButton) + 1, control);
}

void OutputOptionsPanel::describeControls()
{
    const struct {
        QWidget* widget;
        QString name;
        QString description;
    } fields[] = {
        {m_outputFolderEdit, tr("Output folder"),
         tr("The folder the parts are written to. A path that does not start at the root is taken from your home "
            "folder.")},
        {m_digitsEdit, tr("Digits in part numbers"), tr("Part numbers have at least this many digits, 1 to 9.")},
        {m_startNumberEdit, tr("First part number"), tr("The number of each file's first part.")},
        {m_prefixEdit, tr("Part name prefix"),
         tr("Names the parts PREFIX-0001 and so on instead of after the file; for one file only.")},
        {m_compressBox, tr("Compress parts"),
         tr("Each part is written as a compressed file that gzip, zstd or xz reads back to the part; the name "
            "gets the format's suffix.")},
        {m_maxFilesEdit, tr("Most files for each file"),
         tr("A file for each value writes at most this many files for each file it splits; a value past them "
            "fails that file, and none of its files is kept.")},
        {m_keepSubfoldersCheck, QString(),
         tr("The parts of a file from an added folder go into the same subfolder below the output folder as the "
            "file has below the added folder, so a folder tree splits into a tree.")},
        {m_browseOutputButton, tr("Choose the output folder"), QString()},
    };
    for (const auto& f : fields) {
        if (!f.name.isEmpty())
            f.widget->setAccessibleName(f.name);
        // Unlike the dialog's table, an empty description is skipped too, so the browse button
        // gets a name but no description.
        if (!f.description.isEmpty())
            f.widget->setAccessibleDescription(f.description);
    }
    m_browseOutputButton->setToolTip(tr("Choose the output folder"));
}

void OutputOptionsPanel::connectHandlers()
{
    for (QRadioButton* option : {m_toFolderOption, m_besideInputOption})
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                saveOptionSelected();
        });
    connect(m_outputFolderEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_store.store(key::outputFolder, text); });
    // A relative folder is shown as the folder it is taken for.
    connect(m_outputFolderEdit, &QLineEdit::editingFinished, this, [this] { resolveOutputFolderText(); });
    const std::pair<QLineEdit*, QString> namingFields[] = {{m_digitsEdit, key::partDigits},
                                                           {m_startNumberEdit, key::firstPartNumber},
                                                           {m_prefixEdit, key::partPrefix},
                                                           {m_maxFilesEdit, key::maxFiles}};
    for (const auto& [field, key] : namingFields)
        connect(field, &QLineEdit::textChanged, this, [this, key = key](const QString& text) {
            m_store.store(key, text);
            showChoicesInEffect();
        });
    connect(m_keepSubfoldersCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_store.store(key::keepSubfolders, truthText(on));
        showChoicesInEffect();
    });
    connect(m_compressBox, &QComboBox::currentIndexChanged, this, [this] {
        // The names --compress takes: none, gz, zst, xz.
        const auto format = Compression(m_compressBox->currentData().toInt());
        m_store.store(key::compressParts, format == Compression::None
                                              ? QStringLiteral("none")
                                              : QString::fromLatin1(compressionSuffix(format).substr(1).data()));
        showChoicesInEffect();
        emit choiceChanged();  // the size after compression needs compressed parts
    });
    // A prefix greys out the name template.
    connect(m_prefixEdit, &QLineEdit::textChanged, this, &OutputOptionsPanel::choiceChanged);
    connect(m_outputOptionsButton, &QToolButton::toggled, this, &OutputOptionsPanel::outputOptionsToggled);
    connect(m_checksumListCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_store.store(key::checksumList, truthText(on));
        showChoicesInEffect();
    });
    connect(m_browseOutputButton, &QPushButton::clicked, this, &OutputOptionsPanel::browseOutputClicked);
    // Return in a field starts a run.
    for (QLineEdit* field : {m_outputFolderEdit, m_digitsEdit, m_startNumberEdit, m_maxFilesEdit, m_prefixEdit})
        connect(field, &QLineEdit::returnPressed, this, &OutputOptionsPanel::startRequested);
}

void OutputOptionsPanel::restore(ErrorTrap& trap)
{
    m_loading = true;
    trap.run(140, [&] {
        const QString desktop = desktopFolder();
        // The desktop folder is the default when no output folder is stored.
        m_outputFolderEdit->setText(m_store.value(key::outputFolder, desktop));
    });
    // Each option is read from its own key and set with setOptionChecked, so a stored false can
    // clear an option that is already checked.
    trap.run(150, [&] { setOptionChecked(m_toFolderOption, parseTruth(m_store.value(key::option4, QStringLiteral("1")))); });
    trap.run(152,
             [&] { setOptionChecked(m_besideInputOption, parseTruth(m_store.value(key::option5, QStringLiteral("0")))); });
    // Set here because saveOptionSelected runs only when an option turns on, and restoring the
    // to-folder option that is already checked fires no toggle.
    m_outputFolderBox->setEnabled(m_toFolderOption->isChecked());
    emit choiceChanged();
    m_digitsEdit->setText(m_store.value(key::partDigits, QStringLiteral("4")));
    m_startNumberEdit->setText(m_store.value(key::firstPartNumber, QStringLiteral("1")));
    m_prefixEdit->setText(m_store.value(key::partPrefix, QString()));
    m_maxFilesEdit->setText(m_store.value(key::maxFiles, QString::number(Rule::defaultMaxFiles)));
    m_keepSubfoldersCheck->setChecked(m_store.truth(key::keepSubfolders, false));
    // A damaged value reads as none.
    Compression compression = Compression::None;
    parseCompression(m_store.value(key::compressParts, QString()).toStdString(), compression);
    // findData gives -1 for a value no item carries; it is clamped to 0, none.
    m_compressBox->setCurrentIndex(std::max(0, m_compressBox->findData(int(compression))));
    // A stored false leaves the button as built, unchecked, with no toggle. A stored true runs
    // outputOptionsToggled, which does not store while m_loading is set.
    m_outputOptionsButton->setChecked(m_store.truth(key::outputOptionsShown, false));
    m_checksumListCheck->setChecked(m_store.truth(key::checksumList, false));
    m_loading = false;
}

// A checked auto-exclusive radio button cannot be unchecked by setChecked(false), so exclusivity
// is dropped for that one call. Worked example: option4 and option5 both stored "0" leaves both
// options unchecked. A true, or a false on an unchecked button, takes the plain path.
void OutputOptionsPanel::setOptionChecked(QRadioButton* option, bool checked)
{
    if (checked || !option->isChecked()) {
        option->setChecked(checked);
        return;
    }
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

void OutputOptionsPanel::saveOptionSelected()
{
    // Both options are stored each time, keeping the two keys in step with the buttons.
    m_store.store(key::option4, truthText(m_toFolderOption->isChecked()));
    m_store.store(key::option5, truthText(m_besideInputOption->isChecked()));
    m_outputFolderBox->setEnabled(m_toFolderOption->isChecked());
    emit choiceChanged();
}

// The summary is refreshed because it is emptied while the section is open and filled while it is
// folded.
void OutputOptionsPanel::outputOptionsToggled(bool shown)
{
    m_outputOptionsBox->setVisible(shown);
    m_outputOptionsButton->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    showChoicesInEffect();
    if (!m_loading)
        m_store.store(key::outputOptionsShown, truthText(shown));
}

// Checking the button runs outputOptionsToggled only if the section was folded.
void OutputOptionsPanel::reveal() { m_outputOptionsButton->setChecked(true); }

QString OutputOptionsPanel::outputFolder() const
{
    // Empty when parts go beside their input. A relative typed folder is taken from the home
    // folder, without changing the field.
    return m_toFolderOption->isChecked() ? absoluteFolderText(m_outputFolderEdit->text(), QDir::homePath()) : QString();
}

void OutputOptionsPanel::showChoicesInEffect()
{
    QStringList choices;
    // Trimmed before the comparison, so "4 " counts as the standard value. A greyed-out field is
    // never listed.
    const auto differs = [](const QLineEdit* field, const QString& standard) {
        return field->isEnabled() && field->text().trimmed() != standard;
    };
    if (differs(m_digitsEdit, QStringLiteral("4")))
        choices << tr("digits: %1").arg(m_digitsEdit->text());
    if (differs(m_startNumberEdit, QStringLiteral("1")))
        choices << tr("first number: %1").arg(m_startNumberEdit->text());
    if (differs(m_maxFilesEdit, QString::number(Rule::defaultMaxFiles)))
        choices << tr("most files: %1").arg(m_maxFilesEdit->text());
    if (!m_prefixEdit->text().isEmpty())
        choices << tr("prefix: %1").arg(m_prefixEdit->text());
    if (m_compressBox->currentIndex() > 0)
        choices << tr("compressed: %1").arg(m_compressBox->currentText());
    if (m_keepSubfoldersCheck->isEnabled() && m_keepSubfoldersCheck->isChecked())
        choices << tr("subfolders kept");
    if (m_checksumListCheck->isEnabled() && m_checksumListCheck->isChecked())
        choices << tr("checksum list");
    // Shown while the section is folded away; open, the fields say it.
    m_choicesLabel->setText(m_outputOptionsButton->isChecked() ? QString() : choices.join(QStringLiteral(", ")));
    // Unlike the label, the description keeps the choices while the section is open.
    m_outputOptionsButton->setAccessibleDescription(choices.isEmpty() ? QString()
                                                                      : tr("In effect: %1").arg(choices.join(", ")));
}

void OutputOptionsPanel::browseOutputClicked()
{
    ErrorTrap trap(m_ui, window(), QString::fromLatin1(procedure::browseOutput));
    const QString chosen =
        m_ui.pickFolder(window(), tr("Please select folder:"), m_store.value(key::lastFolderDot, QString()));
    if (chosen.isEmpty())
        return;
    trap.run(104, [&] { m_store.settings().save(key::lastFolderDot, chosen); });
    // A trailing separator is added unless it is already there. The new text is stored through the
    // field's textChanged handler.
    m_outputFolderEdit->setText(chosen.endsWith(pathSeparator()) ? chosen : chosen + pathSeparator());
}

void OutputOptionsPanel::addChoices(Choice& choice) const
{
    // A greyed-out control is not in effect, whatever it holds.
    const auto ticked = [](const QCheckBox* box) { return box->isEnabled() && box->isChecked(); };
    // MaxFiles, Digits and Start count while their field is enabled, whatever it holds; Output
    // counts while saving to a folder.
    choice.with(Option::MaxFiles, m_maxFilesEdit->isEnabled())
        .with(Option::Digits, m_digitsEdit->isEnabled())
        .with(Option::Start, m_startNumberEdit->isEnabled())
        .with(Option::Prefix, !m_prefixEdit->text().isEmpty())
        .with(Option::Compress, Compression(m_compressBox->currentData().toInt()) != Compression::None)
        .with(Option::Output, m_toFolderOption->isChecked())
        .with(Option::RelativeTo, ticked(m_keepSubfoldersCheck))
        .with(Option::Manifest, ticked(m_checksumListCheck));
}

void OutputOptionsPanel::showApplicable(const Choice& choice)
{
    // Labels are greyed with their fields. The summary is rebuilt afterwards, because greying
    // changes what it counts.
    offerControls({m_maxFilesLabel, m_maxFilesEdit}, refusalOf(Option::MaxFiles, choice));
    offerControls({m_digitsLabel, m_digitsEdit}, refusalOf(Option::Digits, choice));
    offerControls({m_startNumberLabel, m_startNumberEdit}, refusalOf(Option::Start, choice));
    offerControls({m_checksumListCheck}, refusalOf(Option::Manifest, choice));
    offerControls({m_keepSubfoldersCheck}, refusalOf(Option::RelativeTo, choice));
    showChoicesInEffect();
}

// Null for options other panels own.
QWidget* OutputOptionsPanel::controlOf(Option option) const
{
    switch (option) {
    case Option::Digits: return m_digitsEdit;
    case Option::Start: return m_startNumberEdit;
    case Option::MaxFiles: return m_maxFilesEdit;
    case Option::Manifest: return m_checksumListCheck;
    case Option::Prefix: return m_prefixEdit;
    case Option::Compress: return m_compressBox;
    case Option::Output: return m_toFolderOption;
    case Option::RelativeTo: return m_keepSubfoldersCheck;
    default: return nullptr;
    }
}

// Checks run in order: naming, then most files, then the folder. The first problem returns with
// its field, and request may already hold the values parsed before it. Resolving the folder can
// rewrite the field's text.
QString OutputOptionsPanel::outputFromFields(RunRequest& request, int inputs, QWidget*& field)
{
    QLineEdit* namingField = nullptr;
    if (const QString problem = namingFromFields(request.naming, inputs, namingField); !problem.isEmpty()) {
        field = namingField;
        return problem;
    }
    // Greyed out (numbered parts), the bound is not in effect.
    if (m_maxFilesEdit->isEnabled())
        if (const Reason problem = parseMaxFiles(m_maxFilesEdit->text().toStdString(), request.rule.maxFiles)) {
            field = m_maxFilesEdit;
            return QString::fromStdString(*problem);
        }
    if (m_toFolderOption->isChecked()) {
        const QString folder = resolveOutputFolderText();
        if (folder.isEmpty()) {
            field = m_outputFolderEdit;
            return tr("No output folder is given. Type one, or choose one with \"...\".");
        }
        request.outputFolder = resolveShownPath(folder);
        // Keeping subfolders is set only when saving to a folder; the checksum list below is set
        // either way.
        request.keepSubfolders = m_keepSubfoldersCheck->isChecked() && m_keepSubfoldersCheck->isEnabled();
    }
    request.checksumList = m_checksumListCheck->isChecked() && m_checksumListCheck->isEnabled();
    field = nullptr;
    return QString();
}

// field is set before each check, so any return points at the field whose value failed.
QString OutputOptionsPanel::namingFromFields(PartNaming& naming, int inputs, QLineEdit*& field) const
{
    const auto utf8 = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    // Greyed out, the numbers are not in effect (files named by key).
    field = m_digitsEdit;
    if (m_digitsEdit->isEnabled())
        if (const Reason problem = parseDigits(utf8(m_digitsEdit), naming.digits))
            return QString::fromStdString(*problem);
    field = m_startNumberEdit;
    if (m_startNumberEdit->isEnabled())
        if (const Reason problem = parseStart(utf8(m_startNumberEdit), naming.start))
            return QString::fromStdString(*problem);
    field = m_prefixEdit;
    if (!m_prefixEdit->text().isEmpty()) {
        if (const Reason problem = checkPrefix(utf8(m_prefixEdit)))
            return QString::fromStdString(*problem);
        // A prefix with several inputs is refused: three files with prefix "x" would each give
        // parts named the same, so %n becomes 3.
        if (inputs > 1)
            return tr("A name prefix names the parts of one file only: the %n files of the list would give parts of "
                      "the same names. Empty the prefix field, or split one file.",
                      nullptr, inputs);
        naming.prefix = utf8(m_prefixEdit);
    }
    // The compression is always set, since the box is never greyed out here.
    naming.compression = Compression(m_compressBox->currentData().toInt());
    field = nullptr;
    return QString();
}

QString OutputOptionsPanel::resolveOutputFolderText()
{
    const QString typed = m_outputFolderEdit->text();
    const QString absolute = absoluteFolderText(typed, QDir::homePath());
    // The field is rewritten only when the text changes, so an absolute folder causes no extra
    // textChanged store.
    if (absolute != typed)
        m_outputFolderEdit->setText(absolute);
    return absolute;
}

}  // namespace lattisaw
