#pragma once
// One HTTP GET of the update service, with its limits: a time limit for the first answer (connecting
// and the server's reply), a time limit for a stalled body, and a size cap (everything is held in
// memory). The body is read in pieces of at most 16,384 bytes, each reported as it arrives. Time comes
// from the injected Clock. Lives on the GUI thread; deletes itself (later) once it has finished, and
// deleting it earlier aborts it.
#include "host/Clock.h"
#include "host/Result.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kavro {

struct TransferLimits {
    qint64 answerTimeoutMs = 30'000; // request sent -> first byte of the answer
    qint64 stallTimeoutMs = 30'000; // no byte of the body for this long
    qint64 maxBytes = qint64(512) << 20;
};

struct TransferAnswer {
    int status = 0;
    QByteArray body; // empty for a status outside 200-299 (not read)
};

class UpdateTransfer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPieceBytes = 16'384;

    using PieceHandler = std::function<void(qint64 pieceLength, std::optional<qint64> totalLength)>;
    using FinishHandler = std::function<void(Result<TransferAnswer>)>;

    // Starts at once. `finished` runs exactly once, from the event loop, unless the transfer is deleted
    // first. A status outside 200-299 finishes with that status at once (the body is not read); a
    // transport failure, a time limit or the size cap finish with an error text.
    UpdateTransfer(QNetworkAccessManager& network, Clock& clock, const QUrl& url, const QByteArray& accept,
        const QByteArray& userAgent, TransferLimits limits, PieceHandler piece, FinishHandler finished,
        QObject* parent = nullptr);
    ~UpdateTransfer() override;

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void onTimeout();
    bool statusKnown(int& status) const;
    void finish(Result<TransferAnswer> result);

    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<Timer> m_timer;
    TransferLimits m_limits;
    PieceHandler m_piece;
    FinishHandler m_finished;
    QByteArray m_body;
    std::optional<qint64> m_total;
    bool m_answered = false;
    bool m_done = false;
};

} // namespace kavro
