/*
 * Keeps the last label in m_label and shows it only while the button is not busy. setBusy(true)
 * freezes the current size, blanks the text, disables the button and shows the centred spinner.
 * setBusy(false) reverses each step and loosens the size again. resizeEvent keeps the spinner
 * centred.
 */
#include "ui/widgets/BusyButton.h"

#include "account/widgets/BusyIndicator.h"
#include "host/Palette.h"

namespace kavro {

BusyButton::BusyButton(QWidget* parent)
    : QPushButton(parent)
    , m_spinner(new BusyIndicator(16, this))
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(30);
    // Busy: a light grey face, so the spinner in the primary colour stands out.
    setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px;"
                       " padding: 4px 12px; font-weight: 500; }"
                       "QPushButton:hover { background: #388e3c; }"
                       "QPushButton:disabled { background: rgba(127, 127, 127, 0.2); color: white; }")
            .arg(colors::primary.name()));
    m_spinner->hide();
}

void BusyButton::setLabel(const QString& label)
{
    m_label = label;
    // While busy only the stored label changes; setBusy(false) shows it later.
    if (!m_busy)
        setText(label);
}

void BusyButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        // Fixed before the text is cleared, so the button keeps the width its label gave it.
        setFixedSize(size());
        setText(QString());
        setEnabled(false);
        placeSpinner();
        m_spinner->show();
    } else {
        m_spinner->hide();
        setText(m_label);
        setEnabled(true);
        // Undoes the fixed size; the 30 px minimum height from the constructor is restored.
        setMinimumSize(0, 30);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void BusyButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    placeSpinner();
}

void BusyButton::placeSpinner()
{
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

} // namespace kavro
