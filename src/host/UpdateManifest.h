#pragma once
// The release manifest (latest.json) as the update check reads it, and the choice of this program's
// platform entry. Members not listed are ignored:
//   version (or name)  semantic version, leading "v"s dropped          required
//   notes              release notes                                   optional
//   pub_date           RFC 3339 date-time; any other form is an error  optional
//   platforms          { "<target>": { url, signature, with_elevated_task } }
//   url, signature, with_elevated_task   used only when there is no `platforms`
#include "host/Result.h"
#include "host/SemanticVersion.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <map>
#include <optional>

namespace kavro {

// Where one platform's archive is and how to hand it over.
struct UpdateTarget {
    QUrl url;
    QString signature; // Base64 of the minisign signature file's text
    bool withElevatedTask = false;
};

struct UpdateManifest {
    SemanticVersion version;
    QString notes;
    std::optional<QString> pubDate; // as published (already checked to be RFC 3339)
    std::optional<std::map<QString, UpdateTarget>> platforms;
    std::optional<UpdateTarget> topLevel; // only without `platforms`

    static Result<UpdateManifest> parse(const QByteArray& body);

    // The entry of `platform` ("windows-x86_64"), or the top level when there is no `platforms`;
    // an error naming the platform when `platforms` lacks it.
    Result<UpdateTarget> target(const QString& platform) const;
};

// Whether `text` is an RFC 3339 date-time (full-date "T" full-time with a "Z" or numeric offset;
// fractional seconds allowed; "t"/"z" accepted as the RFC allows). Dates without a time fail.
bool isRfc3339DateTime(const QString& text);

} // namespace kavro
