// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/panel_support.h"

#include <exception>

#include "app/dialog_services.h"

namespace lattisaw {

// The default is passed in as text, so a missing key parses back to it; if reading or parsing
// throws, the default is returned instead.
bool ChoiceStore::truth(const QString& key, bool defaultValue) const
{
    try {
        return parseTruth(m_settings.value(key, truthText(defaultValue)));
    } catch (const std::exception&) {
        return defaultValue;
    }
}

// Only the first failed save of this store is shown; m_failureShown is never cleared, so every
// later failure is dropped silently.
void ChoiceStore::store(const QString& key, const QString& value)
{
    try {
        m_settings.save(key, value);
    } catch (const std::exception& e) {
        if (!m_failureShown) {
            m_failureShown = true;
            m_ui.message(m_window, QString::fromStdString(e.what()));
        }
    }
}

// With no refusal, each control is enabled and its tooltip is set to an empty string, which clears
// any earlier reason.
void offerControls(std::initializer_list<QWidget*> controls, const std::optional<Refusal>& refusal)
{
    const QString why = refusal ? QString::fromStdString(windowReason(*refusal)) : QString();
    for (QWidget* control : controls) {
        control->setEnabled(!refusal);
        control->setToolTip(why);
    }
}

QPushButton* pushButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* button = named(new QPushButton(caption, parent), name);
    // The window's font, a quarter larger.
    QFont font = parent->font();
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead, e.g.
    // 12 px becomes 15 px.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.25);
    else
        font.setPixelSize(qRound(font.pixelSize() * 1.25));
    button->setFont(font);
    return button;
}

}  // namespace lattisaw
