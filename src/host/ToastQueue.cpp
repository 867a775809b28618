#include "host/ToastQueue.h"

#include <algorithm>

namespace kavro {

ToastQueue::ToastQueue(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
}

ToastQueue::~ToastQueue() = default;

quint64 ToastQueue::show(const QString& text, ToastStyle style)
{
    const quint64 id = m_nextId++;
    m_spent.clear();
    while (m_entries.size() >= size_t(kMaxShown)) {
        m_entries.pop_front();
    }
    Entry entry { { id, text, style }, m_clock.createTimer() };
    entry.timer->setCallback([this, id] { expire(id); });
    entry.timer->start(kLifetimeMs);
    m_entries.push_back(std::move(entry));
    emit changed();
    return id;
}

std::deque<ToastQueue::Toast> ToastQueue::shown() const
{
    std::deque<Toast> toasts;
    for (const Entry& entry : m_entries) {
        toasts.push_back(entry.toast);
    }
    return toasts;
}

void ToastQueue::expire(quint64 id)
{
    const auto it
        = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.toast.id == id; });
    if (it == m_entries.end()) {
        return;
    }
    // The timer being fired belongs to this entry: it must outlive its own callback, so it is parked
    // and freed on the next show() or with the queue.
    m_spent.push_back(std::move(it->timer));
    m_entries.erase(it);
    emit changed();
}

} // namespace kavro
