// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/more_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/settings_store.h"
#include "split/request/naming.h"

namespace lattisaw {

namespace {
/// The mark's places as stored and as --bom names them, in the box's order.
const char* const markPlaceNames[] = {"keep", "first", "none"};

// QString::toStdString gives UTF-8, the form the engine's parsers and template check take.
std::string utf8(const QLineEdit* edit) { return edit->text().toStdString(); }
// A box counts only while it is both ticked and enabled, so a greyed-out box keeps its tick for
// later but adds nothing to the choice, the rule or the summary.
bool inEffect(const QCheckBox* box) { return box->isEnabled() && box->isChecked(); }
}  // namespace

// Constructs only: the controls show Qt's defaults until restore() puts the stored choices in
// them. buildControls must run before connectHandlers, whose connections need the widget pointers
// it creates.
MoreOptionsDialog::MoreOptionsDialog(ChoiceStore& store, QWidget* parent) : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("moreOptionsDialog"));
    setWindowTitle(tr("More Split Options"));
    // Window-modal: while shown, it blocks input to the window that opened it.
    setWindowModality(Qt::WindowModal);
    buildControls();
    connectHandlers();
}

void MoreOptionsDialog::buildControls()
{
    m_lineLimitCheck = named(new QCheckBox(tr("At most this many &lines in a part or file:"), this), "lineLimitCheck");
    m_lineLimitEdit = named(new QLineEdit(this), "lineLimitEdit");
    m_sizeLimitCheck = named(new QCheckBox(tr("At most this &size in a part or file:"), this), "sizeLimitCheck");
    m_sizeLimitEdit = named(new QLineEdit(this), "sizeLimitEdit");
    m_sizeLimitEdit->setPlaceholderText(tr("a size, e.g. 500K, 10M or 1G"));
    m_compressedSizeCheck =
        named(new QCheckBox(tr("Measure the size &after compression (each compressed file at most that size)"), this),
              "compressedSizeCheck");
    m_bucketsCheck =
        named(new QCheckBox(tr("Put the lines of each value into one of this many files (&buckets):"), this),
              "bucketsCheck");
    m_bucketsEdit = named(new QLineEdit(this), "bucketsEdit");
    m_bomBox = named(new QComboBox(this), "bomBox");
    // The box's index is cast to MarkPlace in markPlace() and back in restore(), and it also
    // indexes markPlaceNames, so these three items must keep the order of the enum and of that
    // array.
    m_bomBox->addItems({tr("in every part"), tr("in the first part only"), tr("in no part")});
    m_bomLabel = new QLabel(tr("Byte-order &mark:"), this);
    m_bomLabel->setBuddy(m_bomBox);
    m_nameTemplateEdit = named(new QLineEdit(this), "nameTemplateEdit");
    m_nameTemplateEdit->setPlaceholderText(tr("e.g. {stem}-{n}.{ext}, or k={key}/part-{n}.csv"));
    m_nameTemplateLabel = new QLabel(tr("Name &template:"), this);
    m_nameTemplateLabel->setBuddy(m_nameTemplateEdit);

    // Each widget gets its screen-reader name and description. An empty name leaves the widget's
    // own text, for example a check box's caption, as its name.
    const struct {
        QWidget* widget;
        QString name;
        QString description;
    } fields[] = {
        {m_lineLimitEdit, tr("Most lines"),
         tr("A part, or a value's file, ends before it would hold more lines; with a size as well, at whichever "
            "comes first.")},
        {m_sizeLimitEdit, tr("Largest size"),
         tr("A part, or a value's file, ends before it would hold more bytes, mark and header included.")},
        {m_compressedSizeCheck, QString(),
         tr("With parts of a size and compressed parts: the size counts each compressed file's bytes, and every part "
            "but the last holds at least 90 % of it.")},
        {m_bucketsEdit, tr("Number of buckets"),
         tr("Every value's lines go into the same one of this many files, chosen by a hash of the value that is the "
            "same on every computer; all of the files are written.")},
        {m_bomBox, tr("Byte-order mark"),
         tr("Where the file's byte-order mark goes: at the top of every part, of the first part only, or of none.")},
        {m_nameTemplateEdit, tr("Name template"),
         tr("Names every file: {stem} is the file's name without its extension, {ext} its extension, {n} the "
            "part's number and {key} the value; a / makes folders below the output folder.")},
    };
    for (const auto& f : fields) {
        if (!f.name.isEmpty())
            f.widget->setAccessibleName(f.name);
        f.widget->setAccessibleDescription(f.description);
    }

    auto* note = new QLabel(tr("These go with the rule chosen in the window. What cannot go with it is greyed out; "
                               "point at it to see why."),
                            this);
    note->setWordWrap(true);
    auto* grid = new QGridLayout;
    grid->addWidget(m_lineLimitCheck, 0, 0);
    grid->addWidget(m_lineLimitEdit, 0, 1);
    grid->addWidget(m_sizeLimitCheck, 1, 0);
    grid->addWidget(m_sizeLimitEdit, 1, 1);
    // The compressed-size box has no field of its own, so it spans both columns.
    grid->addWidget(m_compressedSizeCheck, 2, 0, 1, 2);
    grid->addWidget(m_bucketsCheck, 3, 0);
    grid->addWidget(m_bucketsEdit, 3, 1);
    grid->addWidget(m_bomLabel, 4, 0);
    grid->addWidget(m_bomBox, 4, 1);
    // A template is longer than a number: its field takes the whole row below its label.
    grid->addWidget(m_nameTemplateLabel, 5, 0, 1, 2);
    grid->addWidget(m_nameTemplateEdit, 6, 0, 1, 2);
    // Only the field column takes spare width; the check boxes keep their natural size.
    grid->setColumnStretch(1, 1);
    // Close rejects, which only hides the dialog. Its controls, and so what addChoices and
    // limitsFromFields read, stay as they were.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("moreCloseButton"));
    close->setText(tr("&Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(grid);
    // The stretch keeps the rows at the top when the dialog is made taller.
    layout->addStretch(1);
    layout->addWidget(buttons);
}

void MoreOptionsDialog::connectHandlers()
{
    // Ties each check box to its field and store keys. The compressed-size box has no field, so it
    // has no edit key.
    const struct {
        QCheckBox* check;
        QLineEdit* edit;  // null: none
        QString checkKey, editKey;
    } options[] = {
        {m_lineLimitCheck, m_lineLimitEdit, key::limitLines, key::lineLimit},
        {m_sizeLimitCheck, m_sizeLimitEdit, key::limitSize, key::sizeLimit},
        {m_compressedSizeCheck, nullptr, key::compressedSize, QString()},
        {m_bucketsCheck, m_bucketsEdit, key::useBuckets, key::buckets},
    };
    for (const auto& o : options) {
        // The key is captured by copy because the options table is local to this function and gone
        // by the time a signal fires. choiceChanged lets the window redo the greying and the
        // summary.
        connect(o.check, &QCheckBox::toggled, this, [this, k = o.checkKey](bool on) {
            m_store.store(k, truthText(on));
            emit choiceChanged();
        });
        if (!o.edit)
            continue;
        // Typing a value ticks its box, as the header's field does.
        connect(o.edit, &QLineEdit::textChanged, this, [this, check = o.check, k = o.editKey](const QString& text) {
            // During restore the text is set before its box, and m_loading stops the box from
            // being ticked here, so the stored tick wins. Otherwise, typing into an unticked size
            // field ticks it: toggled stores the tick and emits choiceChanged, then this handler
            // stores the text and emits again.
            if (!m_loading)
                check->setChecked(true);
            m_store.store(k, text);
            emit choiceChanged();  // the summary beside the rule shows the value
        });
    }
    // The template has no check box: it is in effect while the field is enabled and not empty.
    connect(m_nameTemplateEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_store.store(key::nameTemplate, text);
        emit choiceChanged();
    });
    connect(m_bomBox, &QComboBox::currentIndexChanged, this, [this](int place) {
        // The place is stored by name, not by index. std::max turns the -1 of a box with no
        // current item into 0; the box's three items keep the index within the array.
        m_store.store(key::markPlace, QString::fromLatin1(markPlaceNames[std::max(place, 0)]));
        emit choiceChanged();
    });
}

void MoreOptionsDialog::restore()
{
    // While loading, each handler still stores, but it writes back the value just read and ticks
    // no box of its own accord.
    m_loading = true;
    m_lineLimitEdit->setText(m_store.value(key::lineLimit, QStringLiteral("1048575")));
    m_lineLimitCheck->setChecked(m_store.truth(key::limitLines, false));
    m_sizeLimitEdit->setText(m_store.value(key::sizeLimit, QStringLiteral("100M")));
    m_sizeLimitCheck->setChecked(m_store.truth(key::limitSize, false));
    m_compressedSizeCheck->setChecked(m_store.truth(key::compressedSize, false));
    m_bucketsEdit->setText(m_store.value(key::buckets, QStringLiteral("4")));
    m_bucketsCheck->setChecked(m_store.truth(key::useBuckets, false));
    // A damaged value reads as the default, in every part.
    MarkPlace place = MarkPlace::Every;
    parseMarkPlace(m_store.value(key::markPlace, QString()).toStdString(), place);
    // Assumes the MarkPlace values are the box's indices, as markPlace() does in reverse.
    m_bomBox->setCurrentIndex(int(place));
    m_nameTemplateEdit->setText(m_store.value(key::nameTemplate, QString()));
    m_loading = false;
}

void MoreOptionsDialog::addChoices(Choice& choice) const
{
    // The default mark place, every part, is not reported as an option; only the first-part and
    // no-part places are.
    choice.with(Option::LineLimit, inEffect(m_lineLimitCheck))
        .with(Option::SizeLimit, inEffect(m_sizeLimitCheck))
        .with(Option::CompressedSize, inEffect(m_compressedSizeCheck))
        .with(Option::Buckets, inEffect(m_bucketsCheck))
        .with(Option::Name, nameTemplateInEffect())
        .with(Option::Bom, markPlace() != MarkPlace::Every);
}

void MoreOptionsDialog::showApplicable(const Choice& choice)
{
    // Each check box is greyed out together with its field, and both get the option table's
    // reason.
    offerControls({m_lineLimitCheck, m_lineLimitEdit}, refusalOf(Option::LineLimit, choice));
    offerControls({m_sizeLimitCheck, m_sizeLimitEdit}, refusalOf(Option::SizeLimit, choice));
    offerControls({m_bucketsCheck, m_bucketsEdit}, refusalOf(Option::Buckets, choice));
    // Compressed size is judged against the joined choice, so a line rule with a size limit is
    // asked about as the size rule.
    offerControls({m_compressedSizeCheck}, refusalOf(Option::CompressedSize, joinedLimits(choice)));
    offerControls({m_nameTemplateLabel, m_nameTemplateEdit}, refusalOf(Option::Name, choice));
}

Choice MoreOptionsDialog::joinedLimits(Choice choice)
{
    // Takes the choice by value, so the caller's choice is unchanged. EveryNLines with SizeLimit
    // becomes LineBytes marked with LineLimit, and SizeLimit is cleared; any other choice comes
    // back as it was.
    if (choice.rule == SplitRule::EveryNLines && choice.has(Option::SizeLimit)) {
        choice.rule = SplitRule::LineBytes;
        choice.with(Option::SizeLimit, false).with(Option::LineLimit);
    }
    return choice;
}

// For an option with a box and a field, this returns the box, so a refusal focuses the box. It
// returns null for options that other panels own.
QWidget* MoreOptionsDialog::controlOf(Option option) const
{
    switch (option) {
    case Option::LineLimit: return m_lineLimitCheck;
    case Option::SizeLimit: return m_sizeLimitCheck;
    case Option::CompressedSize: return m_compressedSizeCheck;
    case Option::Buckets: return m_bucketsCheck;
    case Option::Bom: return m_bomBox;
    case Option::Name: return m_nameTemplateEdit;
    default: return nullptr;
    }
}

// The value member of each row is a reference into the rule, so parsing writes the rule directly.
// Only limits in effect are parsed, in table order. The first failure returns at once with its
// field, and the limits after it are not read. A limit not in effect leaves its rule member as it
// was.
Reason MoreOptionsDialog::limitsFromFields(Rule& rule, QWidget*& field) const
{
    const struct {
        const QCheckBox* check;
        QLineEdit* edit;
        Reason (*parse)(std::string_view, std::uint64_t&);
        std::uint64_t& value;
    } limits[] = {{m_lineLimitCheck, m_lineLimitEdit, parseLineCount, rule.maxLines},
                  {m_sizeLimitCheck, m_sizeLimitEdit, parseSize, rule.maxBytes},
                  {m_bucketsCheck, m_bucketsEdit, parseBuckets, rule.buckets}};
    for (const auto& l : limits)
        if (inEffect(l.check))
            if (Reason problem = l.parse(utf8(l.edit), l.value)) {
                field = l.edit;
                return problem;
            }
    rule.compressedSize = inEffect(m_compressedSizeCheck);
    // Lines beside a size: the size rule, its parts ending at either limit
    // (as the command line takes -l with -C).
    if (rule.kind == SplitRule::EveryNLines && rule.maxBytes > 0) {
        // Worked example: EveryNLines with count 1000 and a parsed size of 10M gives LineBytes,
        // maxLines 1000 (the window's count, over any dialog line limit), count set to the parsed
        // byte value, and maxBytes 0.
        rule.kind = SplitRule::LineBytes;
        rule.maxLines = rule.count;
        rule.count = rule.maxBytes;
        rule.maxBytes = 0;
    }
    // Null on success, so a caller can tell from field alone whether there was a problem.
    field = nullptr;
    return std::nullopt;
}

bool MoreOptionsDialog::nameTemplateInEffect() const
{
    // Both conditions must hold: a greyed-out field with text still counts as no template.
    return m_nameTemplateEdit->isEnabled() && !m_nameTemplateEdit->text().isEmpty();
}

Reason MoreOptionsDialog::nameTemplateFromFields(const Rule& rule, std::string& nameTemplate, QWidget*& field) const
{
    // Cleared first, so every path leaves field defined.
    field = nullptr;
    // Greyed out (beside a prefix), the template is not in effect.
    if (!nameTemplateInEffect())
        return std::nullopt;
    // The check is given whether the rule names its files by number and by key. The same template
    // can therefore pass for one rule and be refused for another.
    if (Reason problem = checkNameTemplate(utf8(m_nameTemplateEdit), namesByNumber(rule), namesByKey(rule))) {
        field = m_nameTemplateEdit;
        return problem;
    }
    // nameTemplate is written only when the check passes; on a problem or no template it is left
    // as it was.
    nameTemplate = utf8(m_nameTemplateEdit);
    return std::nullopt;
}

// Clamps -1, no current item, to 0, the first place.
MarkPlace MoreOptionsDialog::markPlace() const { return MarkPlace(std::max(m_bomBox->currentIndex(), 0)); }

// Lists only what is in effect, in the order of the dialog's rows. Numbers and sizes are trimmed
// as typed, so "500K " shows as "at most 500K". The mark uses the box's translated item text.
QStringList MoreOptionsDialog::summary() const
{
    QStringList shown;
    if (inEffect(m_lineLimitCheck))
        shown << tr("at most %1 lines").arg(m_lineLimitEdit->text().trimmed());
    if (inEffect(m_sizeLimitCheck))
        shown << tr("at most %1").arg(m_sizeLimitEdit->text().trimmed());
    if (inEffect(m_compressedSizeCheck))
        shown << tr("size after compression");
    if (inEffect(m_bucketsCheck))
        shown << tr("%1 buckets").arg(m_bucketsEdit->text().trimmed());
    if (markPlace() != MarkPlace::Every)
        shown << tr("mark %1").arg(m_bomBox->currentText());
    if (nameTemplateInEffect())
        shown << tr("files named %1").arg(m_nameTemplateEdit->text());
    return shown;
}

}  // namespace lattisaw
