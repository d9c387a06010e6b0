// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// "More Split Options": the choices beside the rule that the window has no
/// room for (a number of lines and a size that cap each part or each
/// value's files, the size after compression, buckets of values, where the
/// byte-order mark goes, and a template that names every file). A small
/// dialog the rule panel opens; its controls stay while it is closed, so
/// they are read, stored and greyed out as the window's own are.

#include <QDialog>

#include <string>

#include "app/panel_support.h"
#include "split/base/reason.h"
#include "split/request/option_table.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace lattisaw {

class MoreOptionsDialog : public QDialog {
    Q_OBJECT
public:
    MoreOptionsDialog(ChoiceStore& store, QWidget* parent);

    /// Shows the stored choices.
    void restore();

    /// The options of the dialog in effect (a greyed-out one is not).
    void addChoices(Choice& choice) const;
    /// Greys out the controls whose options cannot apply, saying why.
    void showApplicable(const Choice& choice);
    /// The control of an option of the dialog, or null.
    QWidget* controlOf(Option option) const;

    /// The limits, the size after compression and the buckets the fields
    /// give, added to the rule; on a problem its reason and the field.
    Reason limitsFromFields(Rule& rule, QWidget*& field) const;
    /// The name template for the rule (empty: none), checked as the command
    /// line checks it; on a problem its reason and the field.
    Reason nameTemplateFromFields(const Rule& rule, std::string& nameTemplate, QWidget*& field) const;
    MarkPlace markPlace() const;
    /// What is in effect, in a few words each ("at most 1,000 lines"), for
    /// the button that opens the dialog.
    QStringList summary() const;

    /// A number of lines beside a size is the size rule with a line limit,
    /// whichever of the two is the window's rule (as the command line takes
    /// -l with -C): the choice as the option table is asked about the rest.
    static Choice joinedLimits(Choice choice);

signals:
    /// An option the greying depends on changed.
    void choiceChanged();

private:
    void buildControls();
    void connectHandlers();
    bool nameTemplateInEffect() const;

    ChoiceStore& m_store;
    bool m_loading = false;
    QCheckBox* m_lineLimitCheck = nullptr;
    QLineEdit* m_lineLimitEdit = nullptr;
    QCheckBox* m_sizeLimitCheck = nullptr;
    QLineEdit* m_sizeLimitEdit = nullptr;
    QCheckBox* m_compressedSizeCheck = nullptr;
    QCheckBox* m_bucketsCheck = nullptr;
    QLineEdit* m_bucketsEdit = nullptr;
    QLabel* m_bomLabel = nullptr;
    QComboBox* m_bomBox = nullptr;
    QLabel* m_nameTemplateLabel = nullptr;
    QLineEdit* m_nameTemplateEdit = nullptr;
};

}  // namespace lattisaw
