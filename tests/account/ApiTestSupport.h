#pragma once
// Runs one ApiClient request to completion in a local event loop, noting whether the callback ran
// from inside request() (it never may).
#include "account/ApiClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <optional>

namespace kavro::test {

struct Completion {
    std::optional<Result<Json, HttpError>> result;
    bool calledInsideRequest = false;
    int calls = 0;
};

inline Completion runRequest(
    ApiClient& client, const QString& endpoint, const Json& arguments = Json(), int timeoutMs = 10000)
{
    auto completion = std::make_shared<Completion>();
    auto returned = std::make_shared<bool>(false);
    client.request(endpoint, arguments, nullptr, [completion, returned](Result<Json, HttpError> result) {
        completion->calledInsideRequest = completion->calledInsideRequest || !*returned;
        ++completion->calls;
        completion->result.emplace(std::move(result));
    });
    *returned = true;
    QDeadlineTimer deadline(timeoutMs);
    while (!completion->result && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    // Let a wrongly repeated callback show itself.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return *completion;
}

inline QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kavro::test
