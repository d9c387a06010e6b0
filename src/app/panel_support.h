// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What the window's panels share: names for tests, lengths in twips, and
/// the store their choices are written to as they change.

#include <QLatin1String>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <optional>

#include "app/settings_store.h"
#include "split/request/option_table.h"

namespace lattisaw {

class DialogServices;

/// A widget with the objectName tests and style sheets find it by.
template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

/// A length in twips (1/1440 inch) in pixels of the screen `widget` is on.
inline int twips(const QWidget* widget, int length) { return qRound(length / 15.0 * widget->logicalDpiX() / 96.0); }

/// Greys out controls whose option cannot apply, their tooltip saying why
/// in the window's words; enables them (without a tooltip) where it can.
void offerControls(std::initializer_list<QWidget*> controls, const std::optional<Refusal>& refusal);

/// A push button in the window's style: its font a quarter larger.
QPushButton* pushButton(const QString& caption, const char* name, QWidget* parent);

/// The store of the window's choices. A choice is written the moment it
/// changes, from event handlers that carry no error trap: the first failure
/// of a session is shown once.
class ChoiceStore {
public:
    ChoiceStore(DialogServices& ui, QWidget* window) : m_ui(ui), m_window(window) {}

    QString value(const QString& key, const QString& defaultValue) const { return m_settings.value(key, defaultValue); }
    /// A stored truth value of an added option; a damaged one reads as the default.
    bool truth(const QString& key, bool defaultValue) const;
    void store(const QString& key, const QString& value);
    /// The store itself, for the steps that report failures in their own way.
    SettingsStore& settings() { return m_settings; }

private:
    DialogServices& m_ui;
    QWidget* m_window;
    SettingsStore m_settings;
    bool m_failureShown = false;
};

/// What the window needs of a panel's controls beside their work: the
/// order Tab takes them in, and the pointer over them (the hand over push
/// buttons, the ordinary pointer over the rest).
struct PanelControls {
    QList<QWidget*> tabOrder;
    QList<QWidget*> handTargets;
    QList<QWidget*> resetTargets;
    /// Those over which the pointer stays as it was.
    QList<QWidget*> untouched;
};

}  // namespace lattisaw
