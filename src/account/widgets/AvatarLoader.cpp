/*
 * Downloads one picture at a time over a shared QNetworkAccessManager. load cancels any earlier
 * reply, checks the address, starts a GET and tracks the reply in m_reply. A progress handler
 * aborts downloads that grow too large. The finished handler decodes bytes only for the reply
 * still tracked.
 */
#include "account/widgets/AvatarLoader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace kavro {

AvatarLoader::AvatarLoader(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent)
    , m_network(network)
{
}

AvatarLoader::~AvatarLoader()
{
    cancel();
}

void AvatarLoader::cancel()
{
    if (QNetworkReply* reply = m_reply) {
        // m_reply is cleared before the abort, so the finished signal that abort raises sees a
        // different reply and emits nothing.
        m_reply = nullptr;
        reply->abort();
    }
}

bool AvatarLoader::load(const QString& address)
{
    cancel();
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!m_network || address.isEmpty() || !url.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return false;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    // The flag outlives this call and is shared by both handlers of this one reply.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, tooLarge](qint64 received, qint64 total) {
        // Either the announced total (-1 when unknown, so it never trips) or the bytes received so
        // far passing 5,242,880 stops the download.
        if (received > kMaxPictureBytes || total > kMaxPictureBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, tooLarge]() {
        reply->deleteLater();
        if (reply != m_reply) {
            return; // abandoned for a newer address, or cancelled
        }
        m_reply = nullptr;
        QImage picture;
        if (!*tooLarge && reply->error() == QNetworkReply::NoError) {
            // Reading one byte past the limit catches a body that grew too large without a
            // progress report: 5,242,881 bytes read means the image is dropped.
            const QByteArray bytes = reply->read(kMaxPictureBytes + 1);
            if (bytes.size() <= kMaxPictureBytes) {
                // Bytes that cannot be decoded leave picture null, which finished reports as no
                // picture.
                picture.loadFromData(bytes);
            }
        }
        emit finished(picture);
    });
    return true;
}

} // namespace kavro
