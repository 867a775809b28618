#pragma once
// The toasts of one window: each is shown for 2,000 ms; at most three at once, and a new one beyond
// that pushes the oldest out. Time comes from the injected Clock.
#include "host/Clock.h"

#include <QObject>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

namespace kavro {

enum class ToastStyle { Success, Error };

class ToastQueue : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kLifetimeMs = 2000;
    static constexpr int kMaxShown = 3;

    struct Toast {
        quint64 id;
        QString text;
        ToastStyle style;
    };

    explicit ToastQueue(Clock& clock, QObject* parent = nullptr);
    ~ToastQueue() override;

    quint64 show(const QString& text, ToastStyle style);
    // Oldest first.
    std::deque<Toast> shown() const;

signals:
    void changed();

private:
    struct Entry {
        Toast toast;
        std::unique_ptr<Timer> timer;
    };
    void expire(quint64 id);

    Clock& m_clock;
    quint64 m_nextId = 1;
    std::deque<Entry> m_entries;
    std::vector<std::unique_ptr<Timer>> m_spent;
};

} // namespace kavro
