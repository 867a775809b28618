#pragma once
// Shared pieces of the notes tests: a scripted request function, fake network and window visibility,
// and a wait that runs the event loop.
#include "host/NetworkStatus.h"
#include "notes/NotesService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

namespace kavro::test {

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 15000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

inline void drainEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// A server stand-in: records every call and answers through `answer` (default: success `{}`),
// always later, from the event loop, like the real client.
struct ScriptedRequests {
    struct Call {
        QString endpoint;
        Json arguments;
        qint64 atMs;
    };
    std::vector<Call> calls;
    std::function<Result<Json, HttpError>(const Call&)> answer;
    std::function<qint64()> now = [] { return qint64(0); };

    ApiRequest function()
    {
        return [this](const QString& endpoint, const Json& arguments, QObject* context,
                   Callback<Json, HttpError> done) {
            calls.push_back(Call { endpoint, arguments, now() });
            const Call call = calls.back();
            Result<Json, HttpError> result
                = answer ? answer(call) : Result<Json, HttpError>::success(Json::object());
            // Dropped with the context, as the real client's completions are.
            QTimer::singleShot(
                0, context, [done = std::move(done), result]() mutable { done(std::move(result)); });
        };
    }
    int count(const QString& endpoint) const
    {
        int n = 0;
        for (const Call& call : calls) {
            n += call.endpoint == endpoint ? 1 : 0;
        }
        return n;
    }
};

// A server stand-in whose replies are given by the test, one request at a time, in any order.
struct HeldRequests {
    struct Call {
        QString endpoint;
        Json arguments;
        QPointer<QObject> context;
        Callback<Json, HttpError> done;
        bool answered = false;
    };
    std::vector<Call> calls;

    ApiRequest function()
    {
        return [this](const QString& endpoint, const Json& arguments, QObject* context,
                   Callback<Json, HttpError> done) {
            calls.push_back(Call { endpoint, arguments, context, std::move(done) });
        };
    }
    // Answers call `index` (which must not have been answered yet). Nothing runs when its context is
    // gone, as with the real client.
    void answer(std::size_t index, Result<Json, HttpError> result)
    {
        Call& call = calls.at(index);
        call.answered = true;
        if (!call.context) {
            return;
        }
        auto done = call.done; // the call list may grow while it runs
        done(std::move(result));
    }
    std::vector<std::size_t> unanswered() const
    {
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (!calls[i].answered) {
                open.push_back(i);
            }
        }
        return open;
    }
};

inline Result<Json, HttpError> ok(Json value = Json::object())
{
    return Result<Json, HttpError>::success(std::move(value));
}

inline Result<Json, HttpError> failed(int code = 400)
{
    return Result<Json, HttpError>::failure(
        HttpError { QStringLiteral("HttpError"), code, QStringLiteral("scripted") });
}

inline Result<Json, HttpError> sessionRejected()
{
    return failed(40100);
}

class FakeNetwork final : public NetworkStatus {
public:
    bool isOnline() const override { return m_online; }
    void setOnline(bool online)
    {
        m_online = online;
        emit onlineChanged(online);
    }

private:
    bool m_online = true;
};

class FakeVisibility final : public WindowVisibility {
public:
    bool isShown() const override { return m_shown; }
    void setShown(bool shown)
    {
        m_shown = shown;
        emit shownChanged(shown);
    }

private:
    bool m_shown = true;
};

} // namespace kavro::test
