#pragma once
// Fetches the picture behind a user's `avatar_url` for every avatar of the program (the personal
// center's and the sidebar's), so both apply the same limits: only http and https addresses,
// redirects only to equally safe addresses (at most 5), and at most 5 MB — a larger picture is
// dropped as soon as its announced size or the bytes received pass the limit. One picture at a time:
// loading another address, cancel() or destroying the loader abandons the download under way.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace kavro {

class AvatarLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;

    // `network` must outlive the loader.
    explicit AvatarLoader(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~AvatarLoader() override;

    // Starts loading `address`; false (and no finished()) when it is not a web address.
    bool load(const QString& address);
    void cancel();
    bool isLoading() const { return !m_reply.isNull(); }

signals:
    // The picture, or a null image when none could be had (refused, too large, unreadable).
    void finished(const QImage& picture);

private:
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
};

} // namespace kavro
