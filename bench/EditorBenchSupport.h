#pragma once
// What the editor benchmarks share: a clock on which every change is its own undo step, long notes of
// 100-character paragraphs (mixed Chinese and Latin, as scripts are), and median / p99 of samples.
#include "host/Clock.h"
#include "notes/NoteDocument.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace kavro::bench {

// Time moves one second per call, so that every change is its own undo step; timers never fire.
class SteppingClock final : public Clock {
public:
    qint64 epochMs() const override { return m_now; }
    qint64 monotonicMs() const override { return m_now += 1000; }
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<IdleTimer>(); }

private:
    class IdleTimer final : public Timer {
    public:
        void start(qint64 ms) override { m_interval = ms; }
        void stop() override { }
        bool isActive() const override { return false; }
        qint64 interval() const override { return m_interval; }

    private:
        qint64 m_interval = 0;
    };
    mutable qint64 m_now = 0;
};

// A title line "Title" and paragraphs of 100 characters until the note holds about `characters`;
// `lines` (when given) receives the text of every block, for a plain text field to hold the same.
inline Node longNote(int characters, QStringList* lines = nullptr)
{
    Node doc = emptyEditorDocument();
    doc.content[0].content.push_back(Node::makeText(QStringLiteral("Title")));
    if (lines) {
        *lines << QStringLiteral("Title");
    }
    const QString sentence
        = QStringLiteral("大家好，欢迎来到今天的直播。This line is part of a long script ");
    QString line;
    while (line.size() < 100) {
        line += sentence;
    }
    line.truncate(100);
    int total = 5;
    bool first = true;
    while (total < characters) {
        Node p = Node::make(NodeType::Paragraph, { Node::makeText(line) });
        if (first) {
            doc.content[1] = std::move(p);
            first = false;
        } else {
            doc.content.push_back(std::move(p));
        }
        if (lines) {
            *lines << line;
        }
        total += static_cast<int>(line.size());
    }
    return doc;
}

struct Figures {
    double median = 0;
    double p99 = 0;
};

inline Figures figuresOf(std::vector<double> samples)
{
    if (samples.empty()) {
        return {};
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
    };
    return { at(0.5), at(0.99) };
}

// Microseconds `body` takes.
inline double timed(const std::function<void()>& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

} // namespace kavro::bench
