// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/error_report.h"

#include <QCoreApplication>
#include <exception>

#include "app/dialog_services.h"

namespace lattisaw {

QString supportEmail() { return QStringLiteral(LATTISAW_SUPPORT_EMAIL); }

// The tag is placed directly before "at line ", so it has to carry its own trailing space, as each
// procedure tag does; a CR LF follows the description and a CR CR follows the statement number.
QString composeErrorReport(const QString& description, const QString& tag, int statement)
{
    return description + QStringLiteral("\r\n") + tag +
           QCoreApplication::translate("lattisaw::ErrorReport", "at line ") + QString::number(statement) +
           QStringLiteral("\r\r") +
           QCoreApplication::translate("lattisaw::ErrorReport", "Please email screenshot of this message to ") +
           supportEmail();
}

void showErrorReport(DialogServices& ui, QWidget* parent, const QString& description, const QString& tag,
                     int statement)
{
    ui.showMessage(parent, QCoreApplication::translate("lattisaw::ErrorReport", "Application Error"), composeErrorReport(description, tag, statement),
                   DialogServices::Icon::Warning);
}

// The description is held as a std::string made by toStdString, and reportCurrentException turns
// what() back into a QString with fromStdString.
Failure::Failure(const QString& description) : std::runtime_error(description.toStdString()) {}

ErrorTrap::ErrorTrap(DialogServices& ui, QWidget* parent, QString tag)
    : m_ui(ui), m_parent(parent), m_tag(std::move(tag))
{
}

void ErrorTrap::report(int statement, const QString& description) const
{
    showErrorReport(m_ui, m_parent, description, m_tag, statement);
}

// Call this only while an exception is being handled, since the bare throw rethrows the current
// one. A std::exception supplies its what() text, and anything else is reported as "Unknown
// error".
void ErrorTrap::reportCurrentException(int statement) const
{
    QString description;
    try {
        throw;
    } catch (const std::exception& e) {
        description = QString::fromStdString(e.what());
    } catch (...) {
        description = QCoreApplication::translate("lattisaw::ErrorReport", "Unknown error");
    }
    report(statement, description);
}

}  // namespace lattisaw
