/*
 * Holds a window's close, or a caller's queued steps, until the notes service reports no save
 * under way or a one-shot deadline fires; both lead to finish(). A close event or whenSaved()
 * calls startWaiting(), which flushes the autosave. Only when a save is in flight and requests may
 * go out does it show a centred notice over the window and arm the deadline. finish() then removes
 * the notice, replays a held close and runs the queued steps.
 */
#include "notes/widgets/SaveBeforeClose.h"

#include "host/widgets/ModalOverlay.h"
#include "notes/NoteAutosave.h"
#include "notes/NotesService.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <utility>

namespace kavro {

SaveBeforeClose::SaveBeforeClose(
    QWidget* window, NoteAutosave& autosave, NotesService& service, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_autosave(autosave)
    , m_service(service)
    , m_deadline(clock.createTimer())
{
    m_deadline->setRepeating(false);
    m_deadline->setCallback([this] { finish(); });
    if (m_window) {
        m_window->installEventFilter(this);
    }
    // Only a drop to 0 while waiting ends the wait early; counts that change outside a wait are
    // ignored.
    connect(&service, &NotesService::savesUnderWayChanged, this, [this](int count) {
        if (m_waiting && count == 0) {
            finish();
        }
    });
}

SaveBeforeClose::~SaveBeforeClose()
{
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    delete m_overlay;
}

QWidget* SaveBeforeClose::savingNotice() const
{
    return m_overlay;
}

bool SaveBeforeClose::eventFilter(QObject* watched, QEvent* event)
{
    // Only the watched window's Close is held; m_letThrough passes the close that finish()
    // replays, which would otherwise be held again.
    if (watched != m_window || event->type() != QEvent::Close || m_letThrough) {
        return QObject::eventFilter(watched, event);
    }
    if (m_waiting || startWaiting()) {
        // Asked while saving (for a close or a restart): the close follows once the saves are done.
        m_closeAsked = true;
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event); // nothing could go out now: the journal keeps it
}

void SaveBeforeClose::whenSaved(std::function<void()> then)
{
    // A call made while already waiting joins the same wait rather than starting a second
    // deadline.
    if (m_waiting || startWaiting()) {
        m_then.push_back(std::move(then));
        return;
    }
    then();
}

bool SaveBeforeClose::startWaiting()
{
    // Flushing first lets the autosave's pending save count in savesUnderWay() below.
    m_autosave.flush();
    if (m_service.savesUnderWay() == 0 || !m_service.mayRequestNow() || !m_window) {
        return false;
    }
    m_waiting = true;
    m_overlay = new ModalOverlay(m_window);
    auto* card = new QLabel(kSavingText);
    card->setAlignment(Qt::AlignCenter);
    card->setMinimumSize(160, 56);
    card->setStyleSheet(
        QStringLiteral("background: white; color: #333333; border-radius: 8px; font-size: 15px;"));
    m_overlay->setCard(card);
    auto place = [overlay = m_overlay.data(), card] {
        card->resize(card->minimumSize());
        card->move((overlay->width() - card->width()) / 2, (overlay->height() - card->height()) / 2);
    };
    // Re-centres the card on each host resize; the call after present() centres it the first time.
    connect(m_overlay, &ModalOverlay::hostResized, card, place);
    m_overlay->present();
    place();
    m_deadline->start(kLongestWaitMs);
    return true;
}

void SaveBeforeClose::finish()
{
    if (!m_waiting) {
        return;
    }
    m_waiting = false;
    m_deadline->stop();
    delete m_overlay;
    // A restart run here may end this object with its view: nothing of it is used afterwards.
    const std::vector<std::function<void()>> then = std::exchange(m_then, {});
    const bool close = std::exchange(m_closeAsked, false);
    // Read through a QPointer, so a window already deleted skips the replayed close.
    const QPointer<QWidget> window = m_window;
    if (close && window) {
        m_letThrough = true;
        window->close();
        m_letThrough = false;
    }
    for (const auto& step : then) {
        step();
    }
}

} // namespace kavro
