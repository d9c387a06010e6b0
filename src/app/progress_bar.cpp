// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/progress_bar.h"

#include <QFontMetrics>
#include <QtMath>

namespace lattisaw {

namespace {
// Captions are repainted at most once per 40 ms pause, about 25 times a second.
constexpr int repaintPauseMs = 40;
/// Between the caption and the detail.
const QString detailSeparator = QStringLiteral("  \u2014  ");
}  // namespace

CaptionedProgressBar::CaptionedProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    m_repaintPause.setSingleShot(true);
    m_repaintPause.setInterval(repaintPauseMs);
    // At the end of a pause, a caption set during it is shown, which starts a new pause; otherwise
    // the timer stays stopped, so the next caption shows at once.
    connect(&m_repaintPause, &QTimer::timeout, this, [this] {
        if (m_shownCaption != m_caption)
            showCaption();
    });
}

// captionChanged is emitted for every caption, even one the pause keeps from being shown.
void CaptionedProgressBar::setCaption(const QString& caption)
{
    m_caption = caption;
    emit captionChanged(caption);
    if (!m_repaintPause.isActive())
        showCaption();
}

void CaptionedProgressBar::setDetail(const QString& detail)
{
    if (detail == m_detail)
        return;
    m_detail = detail;
    if (!m_repaintPause.isActive())
        showCaption();
}

void CaptionedProgressBar::showCaption()
{
    m_shownCaption = m_caption;
    // A screen reader reads the whole of it.
    setAccessibleDescription(m_detail.isEmpty() ? m_caption : m_caption + detailSeparator + m_detail);
    update();
    m_repaintPause.start();
}

// Two average character widths are kept free as a margin. The detail stays whole at the end and
// the caption is shortened in the middle; when the caption would get less room than "M…M", only
// the detail is shown, shortened on the right.
QString CaptionedProgressBar::text() const
{
    const QFontMetrics metrics = fontMetrics();
    const int room = qMax(0, width() - 2 * metrics.averageCharWidth());
    if (m_detail.isEmpty())
        return metrics.elidedText(m_shownCaption, Qt::ElideMiddle, room);
    const QString tail = detailSeparator + m_detail;
    const int captionRoom = room - metrics.horizontalAdvance(tail);
    if (captionRoom < metrics.horizontalAdvance(QStringLiteral("M\u2026M")))
        return metrics.elidedText(m_detail, Qt::ElideRight, room);
    return metrics.elidedText(m_shownCaption, Qt::ElideMiddle, captionRoom) + tail;
}

// The bar shows the value rounded while m_progress keeps the fraction, e.g. 42.6 shows as 43.
void CaptionedProgressBar::setProgress(double percent)
{
    m_progress = percent;
    setValue(qRound(percent));
    emit progressChanged(percent);
}

}  // namespace lattisaw
