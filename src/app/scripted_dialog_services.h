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
    enum class Kind { Message, Warning, Question };
    struct Message {
        Kind kind;
        QString title;
        QString text;
    };
    struct Request {
        QString title;
        QString detail;  ///< the filter, the initial folder or the proposed answer
        QString label;   ///< the prompt's text
    };

    QList<Message> messages;
    QList<Request> fileRequests;
    QList<Request> folderRequests;
    QList<Request> prompts;
    QStringList openedFolders;

    QQueue<bool> yesNoAnswers;
    QQueue<QStringList> fileAnswers;
    QQueue<QString> folderAnswers;
    QQueue<QString> promptAnswers;

    /// Called after a message box or question was recorded, while it would
    /// be open; lets a test act in the middle of a command.
    std::function<void(const Message&)> onMessage;

    /// The texts of the recorded boxes, in order.
    QStringList messageTexts() const;

    void showMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
    bool askYesNo(QWidget* parent, const QString& title, const QString& text) override;
    QStringList openFiles(QWidget* parent, const QString& title, const QString& filter) override;
    QString pickFolder(QWidget* parent, const QString& title, const QString& initialFolder) override;
    QString promptText(QWidget* parent, const QString& title, const QString& label,
                       const QString& proposed) override;
    void openFolder(const QString& path) override;

private:
    void record(Kind kind, const QString& title, const QString& text);
};

}  // namespace lattisaw
