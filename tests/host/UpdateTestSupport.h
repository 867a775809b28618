#pragma once
// Shared pieces of the update tests: a minisign key pair made by the real `minisign` command (no
// password) and signatures made by it, ZIP archives built with libzip, and recorders standing in for
// the installer hand-off and the process control.
#include "host/ProcessControl.h"
#include "host/UpdateService.h"
#include "host/platform/InstallerHandoff.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QTemporaryDir>

namespace kavro::test {

// The error text of a result, or nothing when it succeeded (test messages are built either way).
template <typename R> QString why(const R& result)
{
    return result.ok() ? QString() : result.error();
}

class MinisignKey {
public:
    // Runs `minisign -G -W`; valid() is false when that failed.
    MinisignKey();
    bool valid() const { return m_valid; }
    // The public key as the build configures it: Base64 of the .pub file's text.
    QString publicKeyBase64() const;
    QByteArray publicKeyText() const;
    QString secretKeyPath() const;
    // `minisign -S` (hashed) or `minisign -S -l` (legacy) over `data`; the .minisig text, or empty.
    QByteArray sign(const QByteArray& data, bool legacy = false, const QString& trustedComment = {}) const;
    // The same as the manifest carries it (Base64 of the text).
    QString signatureBase64(const QByteArray& data, bool legacy = false) const;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// The service's options as the tests configure it: installed version 0.0.10 at
// /opt/kavro/kavro-teleprompter, downloads in `temporaryFolder`.
UpdateServiceOptions updateOptions(
    const QString& manifestUrl, const QString& publicKey, const QString& temporaryFolder);

struct ZipEntry {
    QString name;
    QByteArray data;
    bool directory = false;
    bool symlink = false; // a Unix symbolic link whose target is `data`
};

// Builds a ZIP with libzip (deflated entries, in the given order); empty on failure.
QByteArray makeZip(const QList<ZipEntry>& entries);

class RecordingHandoff final : public InstallerHandoff {
public:
    Result<QString> start(const InstallerRequest& request) override;
    bool installs() const override { return m_installs; }
    QString installedProgramPath() const override
    {
        return QStringLiteral("/home/u/Programs/kavro-teleprompter");
    }
    QList<InstallerRequest> requests() const;
    void setRefusal(const QString& error) { m_refusal = error; }
    void setInstalls(bool installs) { m_installs = installs; }

private:
    mutable QMutex m_mutex;
    QList<InstallerRequest> m_requests;
    QString m_refusal;
    bool m_installs = true;
};

class RecordingProcess final : public ProcessControl {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
    void exit(int code) override { exitCodes << code; }

    bool canStart = true;
    QList<QPair<QString, QStringList>> started;
    QList<int> exitCodes;
};

} // namespace kavro::test
