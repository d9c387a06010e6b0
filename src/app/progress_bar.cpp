#include "app/progress_bar.h"

#include <QtMath>

namespace lattisaw {

namespace {
constexpr int repaintPauseMs = 40;
}

CaptionedProgressBar::CaptionedProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    m_repaintPause.setSingleShot(true);
    m_repaintPause.setInterval(repaintPauseMs);
    connect(&m_repaintPause, &QTimer::timeout, this, [this] {
        if (m_shownCaption != m_caption)
            showCaption();
    });
}

void CaptionedProgressBar::setCaption(const QString& caption)
{
    m_caption = caption;
    emit captionChanged(caption);
    if (!m_repaintPause.isActive())
        showCaption();
}

void CaptionedProgressBar::showCaption()
{
    m_shownCaption = m_caption;
    update();
    m_repaintPause.start();
}

void CaptionedProgressBar::setProgress(double percent)
{
    m_progress = percent;
    setValue(qRound(percent));
    emit progressChanged(percent);
}

}  // namespace lattisaw
