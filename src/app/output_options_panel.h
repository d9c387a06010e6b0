// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Where the parts go and how they are named: "Save Option" (a folder, or
/// beside each file) and the output options shown on demand (digits, first
/// number, prefix, compression, the subfolders of added folders, a checksum
/// list). It keeps each choice under its settings key and turns its fields
/// into the engine's naming and the run's output choices.

#include <QString>
#include <QWidget>

#include <optional>

#include "app/panel_support.h"
#include "app/run_check.h"
#include "split/request/option_table.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace lattisaw {

class DialogServices;
class ElidedLabel;
class ErrorTrap;

class OutputOptionsPanel : public QWidget {
    Q_OBJECT
public:
    OutputOptionsPanel(ChoiceStore& store, DialogServices& ui, QWidget* parent);

    /// Puts a control at the end of the row that shows and hides the
    /// options (it comes after that row's button in the Tab order).
    void addToOptionsRow(QWidget* control);
    /// Shows the stored choices (the start-up's statements 140, 150 and 152
    /// run through its trap).
    void restore(ErrorTrap& trap);

    /// The options of this panel in effect.
    void addChoices(Choice& choice) const;
    /// Greys out the controls whose options cannot apply, saying why.
    void showApplicable(const Choice& choice);
    /// The control of an option of this panel, or null.
    QWidget* controlOf(Option option) const;

    /// The naming, the output folder, the subfolders and the checksum list
    /// the fields give for `inputs` files, checked as the command line
    /// checks them; on a problem its reason (empty: none) and the field that
    /// holds it.
    QString outputFromFields(RunRequest& request, int inputs, QWidget*& field);
    /// Shows the options, so that a field among them can take the focus.
    void reveal();
    /// The output folder typed, when the parts go to one (else empty).
    QString outputFolder() const;

    const PanelControls& controls() const { return m_controls; }

signals:
    /// An option the greying depends on changed.
    void choiceChanged();
    /// Return was pressed in a field.
    void startRequested();

private:
    void buildSaveOptions();
    void buildOutputOptions();
    void describeControls();
    void connectHandlers();
    void saveOptionSelected();
    void outputOptionsToggled(bool shown);
    /// Says on the folded section's line which options differ from their
    /// defaults, so that none applies unseen.
    void showChoicesInEffect();
    void browseOutputClicked();
    /// The part naming of the fields; the reason and its field on a problem.
    QString namingFromFields(PartNaming& naming, int inputs, QLineEdit*& field) const;
    /// The typed output folder made absolute (a relative one is taken from
    /// the home folder) and shown so; empty when none is typed.
    QString resolveOutputFolderText();
    /// Checks an option button, or clears it even when it is the checked
    /// button of its group (a damaged store can ask for neither option).
    static void setOptionChecked(QRadioButton* option, bool checked);

    ChoiceStore& m_store;
    DialogServices& m_ui;
    bool m_loading = false;
    PanelControls m_controls;

    QGroupBox* m_saveOptionsBox = nullptr;
    QRadioButton* m_toFolderOption = nullptr;
    QRadioButton* m_besideInputOption = nullptr;
    QGroupBox* m_outputFolderBox = nullptr;
    QLineEdit* m_outputFolderEdit = nullptr;
    QPushButton* m_browseOutputButton = nullptr;
    QToolButton* m_outputOptionsButton = nullptr;
    QHBoxLayout* m_optionsRow = nullptr;
    QGroupBox* m_outputOptionsBox = nullptr;
    QLabel* m_digitsLabel = nullptr;
    QLineEdit* m_digitsEdit = nullptr;
    QLabel* m_startNumberLabel = nullptr;
    QLineEdit* m_startNumberEdit = nullptr;
    QLineEdit* m_prefixEdit = nullptr;
    QComboBox* m_compressBox = nullptr;
    QLabel* m_maxFilesLabel = nullptr;
    QLineEdit* m_maxFilesEdit = nullptr;
    /// On the folded section's line: the options that differ from their defaults.
    ElidedLabel* m_choicesLabel = nullptr;
    QCheckBox* m_keepSubfoldersCheck = nullptr;
    QCheckBox* m_checksumListCheck = nullptr;
};

}  // namespace lattisaw
