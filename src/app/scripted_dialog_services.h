// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Dialogs for tests: every box and request is recorded, and the answers
/// come from queues filled by the test. An empty queue answers Cancel (No
/// for a question).

#include <QList>
#include <QQueue>
#include <functional>

#include "app/dialog_services.h"

namespace lattisaw {

class ScriptedDialogServices final : public DialogServices {
public:
    enum class Kind { Message, Warning, Question, Choice };
    struct Message {
        Kind kind;
        QString title;
        QString text;
        QStringList buttons;  ///< of a choice
    };
    struct Request {
        QString title;
        QString detail;  ///< the filter, the initial folder or the proposed answer
        QString label;   ///< the prompt's text
        QString folder;  ///< the folder an open-files dialog opens in
    };

    QList<Message> messages;
    QList<Request> fileRequests;
    QList<Request> folderRequests;
    QList<Request> saveRequests;  ///< detail: the proposed path
    QList<Request> prompts;
    QStringList openedFolders;  ///< as shown
    /// What showFolder answers.
    bool folderShown = true;

    QQueue<bool> yesNoAnswers;
    /// The button pressed in a choice, by its text; an empty queue, or a
    /// text the box does not offer, closes the box (its escape button).
    QQueue<QString> choiceAnswers;
    QQueue<QList<FilePath>> fileAnswers;
    QQueue<QString> folderAnswers;
    QQueue<FilePath> saveAnswers;
    QQueue<QString> promptAnswers;

    /// Called after a message box or question was recorded, while it would
    /// be open; lets a test act in the middle of a command.
    std::function<void(const Message&)> onMessage;
    /// Called while a save-file dialog would be open (a test may take its time there).
    std::function<void()> onSaveFile;

    /// The texts of the recorded boxes, in order.
    QStringList messageTexts() const;

    void showMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
    bool askYesNo(QWidget* parent, const QString& title, const QString& text) override;
    int askChoice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
                  int defaultButton, int escapeButton) override;
    QList<FilePath> openFiles(QWidget* parent, const QString& title, const QString& filter,
                              const QString& folder) override;
    FilePath saveFile(QWidget* parent, const QString& title, const FilePath& proposed, const QString& filter) override;
    QString pickFolder(QWidget* parent, const QString& title, const QString& initialFolder) override;
    QString promptText(QWidget* parent, const QString& title, const QString& label,
                       const QString& proposed) override;
    bool showFolder(const FilePath& folder) override;

private:
    void record(Kind kind, const QString& title, const QString& text, const QStringList& buttons = {});
};

}  // namespace lattisaw
