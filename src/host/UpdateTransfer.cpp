/*
 * Runs one GET and reads the reply's body piece by piece into m_body under a byte cap. The reply's
 * signals drive onMetaData, onReadyRead and onFinished. One timer first enforces the answer
 * timeout, then switches to the stall timeout once a final status arrives. finish() sets m_done,
 * which makes every later signal, the timeout and the destructor do nothing. It then schedules
 * deletion and calls the handler once.
 */
#include "host/UpdateTransfer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kavro {

UpdateTransfer::UpdateTransfer(QNetworkAccessManager& network, Clock& clock, const QUrl& url,
    const QByteArray& accept, const QByteArray& userAgent, TransferLimits limits, PieceHandler piece,
    FinishHandler finished, QObject* parent)
    : QObject(parent)
    , m_timer(clock.createTimer())
    , m_limits(limits)
    , m_piece(std::move(piece))
    , m_finished(std::move(finished))
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", accept);
    if (!userAgent.isEmpty())
        request.setRawHeader("User-Agent", userAgent);
    // Pieces are taken as they come; the whole body is never buffered twice.
    m_reply = network.get(request);
    // With the transfer as its parent, the reply is deleted with it.
    m_reply->setParent(this);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &UpdateTransfer::onMetaData);
    connect(m_reply, &QIODevice::readyRead, this, &UpdateTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateTransfer::onFinished);
    m_timer->setCallback([this] { onTimeout(); });
    m_timer->start(m_limits.answerTimeoutMs);
}

UpdateTransfer::~UpdateTransfer()
{
    m_done = true;
    // The reply is disconnected first, so the abort's signals do not reach this dying object. A
    // finished reply is left alone.
    if (m_reply && !m_reply->isFinished()) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool UpdateTransfer::statusKnown(int& status) const
{
    const QVariant attribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!attribute.isValid())
        return false;
    status = attribute.toInt();
    return true;
}

void UpdateTransfer::onMetaData()
{
    if (m_done)
        return;
    int status = 0;
    if (!statusKnown(status) || (status >= 300 && status < 400))
        return; // a redirect being followed
    // The first final status switches the timer to the stall limit, for example from 30,000 ms of
    // waiting for an answer to 30,000 ms without data.
    if (!m_answered) {
        m_answered = true;
        m_timer->start(m_limits.stallTimeoutMs);
    }
    // A non-2xx status finishes as a success that carries the status and an empty body; the body
    // is never read.
    if (status < 200 || status > 299) {
        finish(Result<TransferAnswer>::success({ status, {} }));
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // An announced length above the cap fails before any byte is read. Without Content-Length,
    // m_total stays empty and the cap is checked while reading.
    if (length.isValid()) {
        m_total = length.toLongLong();
        if (*m_total > m_limits.maxBytes) {
            finish(Result<TransferAnswer>::failure(
                QStringLiteral("the answer is too large (%1 bytes, at most %2 are accepted)")
                    .arg(*m_total)
                    .arg(m_limits.maxBytes)));
        }
    }
}

void UpdateTransfer::onReadyRead()
{
    if (m_done)
        return;
    // readyRead can arrive before metaDataChanged, so the status and length checks run first. They
    // may finish the transfer, hence the second m_done check.
    if (!m_answered)
        onMetaData();
    if (m_done)
        return;
    m_timer->start(m_limits.stallTimeoutMs);
    while (!m_done && m_reply->bytesAvailable() > 0) {
        const QByteArray piece = m_reply->read(kPieceBytes);
        if (piece.isEmpty())
            break;
        // The cap is checked before appending. Example: with a 1,048,576-byte cap, 1,040,000 bytes
        // held and a 16,384-byte piece make 1,056,384, which fails.
        if (m_body.size() + piece.size() > m_limits.maxBytes) {
            finish(Result<TransferAnswer>::failure(
                QStringLiteral("the answer is too large (more than %1 bytes)").arg(m_limits.maxBytes)));
            return;
        }
        m_body += piece;
        if (m_piece)
            m_piece(piece.size(), m_total);
    }
}

void UpdateTransfer::onFinished()
{
    if (m_done)
        return;
    int status = 0;
    // The status takes precedence over the reply error, because Qt also reports HTTP error
    // statuses as reply errors.
    if (statusKnown(status) && (status < 200 || status > 299)) {
        finish(Result<TransferAnswer>::success({ status, {} }));
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        finish(Result<TransferAnswer>::failure(m_reply->errorString()));
        return;
    }
    // This drains bytes that arrived with the finished signal. The status stays 0 when the reply
    // carried none.
    onReadyRead();
    if (m_done)
        return;
    finish(Result<TransferAnswer>::success({ status, m_body }));
}

void UpdateTransfer::onTimeout()
{
    if (m_done)
        return;
    finish(Result<TransferAnswer>::failure(m_answered
            ? QStringLiteral("the download stalled (no data for %1 ms)").arg(m_limits.stallTimeoutMs)
            : QStringLiteral("no answer within %1 ms").arg(m_limits.answerTimeoutMs)));
}

void UpdateTransfer::finish(Result<TransferAnswer> result)
{
    m_done = true;
    m_timer->stop();
    m_reply->disconnect(this);
    // The reply is aborted when this transfer is deleted (later): aborting it from inside its own
    // signal makes the network stack report the failure twice.
    deleteLater();
    // Moving the handler out empties m_finished, so it is called at most once.
    FinishHandler handler = std::move(m_finished);
    if (handler)
        handler(std::move(result));
}

} // namespace kavro
