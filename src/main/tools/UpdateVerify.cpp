// kavro-update-verify --public-key BASE64 --signature BASE64 FILE
// kavro-update-verify --check-date TEXT
// kavro-update-verify --check-manifest FILE
//
// Checks a release archive the way the program's update service does, with the same code: the public
// key as KAVRO_UPDATE_PUBLIC_KEY holds it (Base64 of the minisign .pub text) and the signature as
// latest.json carries it (Base64 of the .minisig text). Prints "verified" and exits 0, or prints why
// and exits 1; bad usage exits 2. scripts/release.sh refuses to publish what this does not accept.
// --check-date and --check-manifest judge a pub_date and a whole latest.json as the update check does
// (prints "valid" and exits 0, or prints why and exits 1): a release the program would reject is
// never published.
#include "host/MinisignVerifier.h"
#include "host/UpdateManifest.h"

#include <QFile>
#include <QString>
#include <cstdio>
#include <cstring>

namespace {

int usage(const char* why)
{
    std::fprintf(stderr,
        "kavro-update-verify: %s\n"
        "usage: kavro-update-verify --public-key BASE64 --signature BASE64 FILE\n"
        "       kavro-update-verify --check-date TEXT | --check-manifest FILE\n",
        why);
    return 2;
}

int checkDate(const char* text)
{
    if (!kavro::isRfc3339DateTime(QString::fromLocal8Bit(text))) {
        std::printf("not an RFC 3339 date-time\n");
        return 1;
    }
    std::printf("valid\n");
    return 0;
}

int checkManifest(const char* path)
{
    QFile input(QString::fromLocal8Bit(path));
    if (!input.open(QIODevice::ReadOnly)) {
        std::printf("the file could not be read: %s\n", qPrintable(input.errorString()));
        return 1;
    }
    const auto manifest = kavro::UpdateManifest::parse(input.readAll());
    if (!manifest) {
        std::printf("%s\n", qPrintable(manifest.error()));
        return 1;
    }
    std::printf("valid\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--check-date") == 0)
        return argc == 3 ? checkDate(argv[2]) : usage("--check-date takes one date-time");
    if (argc >= 2 && std::strcmp(argv[1], "--check-manifest") == 0)
        return argc == 3 ? checkManifest(argv[2]) : usage("--check-manifest takes one file");
    QString publicKey;
    QString signature;
    QString file;
    bool haveKey = false, haveSignature = false, haveFile = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--public-key") == 0 || std::strcmp(argument, "--signature") == 0) {
            if (i + 1 >= argc)
                return usage("an option has no value");
            const bool key = std::strcmp(argument, "--public-key") == 0;
            if (key ? haveKey : haveSignature)
                return usage("an option is given twice");
            (key ? publicKey : signature) = QString::fromLocal8Bit(argv[++i]);
            (key ? haveKey : haveSignature) = true;
        } else if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
            std::printf("usage: kavro-update-verify --public-key BASE64 --signature BASE64 FILE\n");
            return 0;
        } else if (argument[0] == '-' && argument[1] != '\0') {
            return usage("unknown option");
        } else {
            if (haveFile)
                return usage("only one file can be verified");
            file = QString::fromLocal8Bit(argument);
            haveFile = true;
        }
    }
    if (!haveKey || !haveSignature || !haveFile)
        return usage("--public-key, --signature and a file are required");

    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        std::printf("the file could not be read: %s\n", qPrintable(input.errorString()));
        return 1;
    }
    const QByteArray data = input.readAll();
    const auto verified = kavro::minisign::verifyBase64(publicKey, signature, data);
    if (!verified) {
        std::printf("not verified: %s\n", qPrintable(verified.error()));
        return 1;
    }
    std::printf("verified\n");
    return 0;
}
