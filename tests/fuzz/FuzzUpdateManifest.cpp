// Release manifests (latest.json) as the update check reads them: reading never crashes; a manifest
// that reads has a version whose normal form reads back as the same version, a publication time that
// is RFC 3339, a platform table or a top-level download (never both) with absolute URLs; the choice of
// a platform's entry agrees with the table; and the manifest written back out from what was read
// reads again to the same values.
#include "FuzzCheck.h"
#include "host/Json.h"
#include "host/UpdateManifest.h"

#include <cstdint>

using namespace kavro;

namespace {

bool sameTarget(const UpdateTarget& a, const UpdateTarget& b)
{
    return a.url == b.url && a.signature == b.signature && a.withElevatedTask == b.withElevatedTask;
}

void checkTarget(const UpdateTarget& target)
{
    KAVRO_FUZZ_CHECK(target.url.isValid());
    KAVRO_FUZZ_CHECK(!target.url.isRelative());
    KAVRO_FUZZ_CHECK(!target.url.scheme().isEmpty());
}

Json targetJson(const UpdateTarget& target)
{
    return Json { { "url", target.url.toString(QUrl::FullyEncoded).toStdString() },
        { "signature", target.signature.toStdString() }, { "with_elevated_task", target.withElevatedTask } };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The version and date readers on their own, with the bytes as text.
    const QString text = QString::fromUtf8(body);
    if (const auto version = SemanticVersion::parse(text)) {
        const auto again = SemanticVersion::parse(version->toString());
        KAVRO_FUZZ_CHECK(again && *again == *version && again->toString() == version->toString());
    }
    if (isRfc3339DateTime(text)) {
        KAVRO_FUZZ_CHECK(text.size() >= 20);
    }

    const auto parsed = UpdateManifest::parse(body);
    if (!parsed) {
        KAVRO_FUZZ_CHECK(!parsed.error().isEmpty());
        return 0;
    }
    const UpdateManifest& manifest = parsed.value();
    const auto version = SemanticVersion::parse(manifest.version.toString());
    KAVRO_FUZZ_CHECK(version && *version == manifest.version);
    if (manifest.pubDate) {
        KAVRO_FUZZ_CHECK(isRfc3339DateTime(*manifest.pubDate));
    }
    KAVRO_FUZZ_CHECK(manifest.platforms.has_value() != manifest.topLevel.has_value());

    Json out = Json::object();
    out["version"] = manifest.version.toString().toStdString();
    out["notes"] = manifest.notes.toStdString();
    if (manifest.pubDate) {
        out["pub_date"] = manifest.pubDate->toStdString();
    }
    if (manifest.platforms) {
        Json table = Json::object();
        for (const auto& [name, target] : *manifest.platforms) {
            checkTarget(target);
            const auto chosen = manifest.target(name);
            KAVRO_FUZZ_CHECK(chosen && sameTarget(chosen.value(), target));
            table[name.toStdString()] = targetJson(target);
        }
        const QString absent = QStringLiteral("no-such-platform-\x01");
        KAVRO_FUZZ_CHECK(manifest.platforms->count(absent) == 1 || !manifest.target(absent));
        out["platforms"] = table;
    } else {
        checkTarget(*manifest.topLevel);
        const auto chosen = manifest.target(QStringLiteral("windows-x86_64"));
        KAVRO_FUZZ_CHECK(chosen && sameTarget(chosen.value(), *manifest.topLevel));
        out.update(targetJson(*manifest.topLevel));
    }

    // What was read, written out again, reads to the same manifest.
    const std::string written = out.dump();
    const auto again = UpdateManifest::parse(QByteArray::fromStdString(written));
    KAVRO_FUZZ_CHECK(again);
    const UpdateManifest& second = again.value();
    KAVRO_FUZZ_CHECK(
        second.version == manifest.version && second.version.toString() == manifest.version.toString());
    KAVRO_FUZZ_CHECK(second.notes == manifest.notes);
    KAVRO_FUZZ_CHECK(second.pubDate == manifest.pubDate);
    KAVRO_FUZZ_CHECK(second.platforms.has_value() == manifest.platforms.has_value());
    if (manifest.platforms) {
        KAVRO_FUZZ_CHECK(second.platforms->size() == manifest.platforms->size());
        for (const auto& [name, target] : *manifest.platforms) {
            const auto it = second.platforms->find(name);
            KAVRO_FUZZ_CHECK(it != second.platforms->end() && sameTarget(it->second, target));
        }
    } else {
        KAVRO_FUZZ_CHECK(second.topLevel && sameTarget(*second.topLevel, *manifest.topLevel));
    }
    return 0;
}
