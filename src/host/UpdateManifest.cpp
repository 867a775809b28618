/*
 * Parses and checks an update manifest given as JSON. It needs a version, taken from "version" or
 * else "name", that is a semantic version. It may carry notes and an RFC 3339 pub_date. Downloads
 * come either from a "platforms" object that maps names to targets, or from a single target at the
 * top level. A malformed member fails the whole parse with a message naming it. target() then
 * picks a platform's entry, or the top-level one when there is no platforms object.
 */
#include "host/UpdateManifest.h"

#include "host/Json.h"

namespace kavro {

namespace {

// Reads exactly `count` characters from `at` as a decimal number, e.g. "07" gives 7. It returns
// false when the text is too short or any character is not a digit.
bool digitsAt(const QString& text, qsizetype at, qsizetype count, int& value)
{
    // The length is checked before any indexing.
    if (at + count > text.size())
        return false;
    value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const QChar c = text[i];
        // Only ASCII 0-9 are accepted; other Unicode digits are rejected.
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return true;
}

QChar charAt(const QString& text, qsizetype at)
{
    // Past the end it returns a null QChar, so the callers' comparisons fail instead of indexing
    // out of range.
    return at < text.size() ? text[at] : QChar();
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Gregorian rule: every fourth year is a leap year, except century years that are not
    // divisible by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // `month` must be 1 to 12. The caller's short-circuited checks only reach this call after the
    // month has passed its range test.
    return month == 2 && leap ? 29 : days[month - 1];
}

// `url` and `signature` required, `with_elevated_task` an optional boolean.
Result<UpdateTarget> readTarget(const Json& object, const QString& where)
{
    if (!object.is_object())
        return Result<UpdateTarget>::failure(QStringLiteral("the manifest's %1 is not an object").arg(where));
    const auto url = object.find("url");
    // The url and signature must be strings; a missing member and a member of another type get the
    // same message.
    if (url == object.end() || !url->is_string())
        return Result<UpdateTarget>::failure(QStringLiteral("the manifest has no url for %1").arg(where));
    const auto signature = object.find("signature");
    if (signature == object.end() || !signature->is_string())
        return Result<UpdateTarget>::failure(
            QStringLiteral("the manifest has no signature for %1").arg(where));
    UpdateTarget target;
    const QString urlText = QString::fromStdString(url->get<std::string>());
    // Strict mode makes malformed input invalid instead of being silently corrected. The next
    // check also rejects relative URLs and URLs without a scheme.
    target.url = QUrl(urlText, QUrl::StrictMode);
    if (!target.url.isValid() || target.url.isRelative() || target.url.scheme().isEmpty())
        return Result<UpdateTarget>::failure(
            QStringLiteral("the manifest's url for %1 is not a valid absolute URL").arg(where));
    target.signature = QString::fromStdString(signature->get<std::string>());
    const auto elevated = object.find("with_elevated_task");
    // JSON null counts as absent and leaves withElevatedTask at its default.
    if (elevated != object.end() && !elevated->is_null()) {
        if (!elevated->is_boolean())
            return Result<UpdateTarget>::failure(
                QStringLiteral("the manifest's with_elevated_task for %1 is not a boolean").arg(where));
        target.withElevatedTask = elevated->get<bool>();
    }
    return Result<UpdateTarget>::success(target);
}

} // namespace

bool isRfc3339DateTime(const QString& text)
{
    // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
    int year, month, day, hour, minute, second;
    if (!digitsAt(text, 0, 4, year) || charAt(text, 4) != u'-' || !digitsAt(text, 5, 2, month)
        || charAt(text, 7) != u'-' || !digitsAt(text, 8, 2, day))
        return false;
    // A lowercase separator is accepted too, as is a lowercase "z" further down.
    if (charAt(text, 10) != u'T' && charAt(text, 10) != u't')
        return false;
    if (!digitsAt(text, 11, 2, hour) || charAt(text, 13) != u':' || !digitsAt(text, 14, 2, minute)
        || charAt(text, 16) != u':' || !digitsAt(text, 17, 2, second))
        return false;
    // A second of 60 is allowed for a leap second, and the day is checked against the length of
    // that month.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 60)
        return false;
    // Index 19 is the first character after the seconds.
    qsizetype at = 19;
    if (charAt(text, at) == u'.') {
        const qsizetype start = ++at;
        // A fraction may have any number of digits, but at least one.
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
            ++at;
        if (at == start)
            return false;
    }
    if (charAt(text, at) == u'Z' || charAt(text, at) == u'z')
        return at + 1 == text.size();
    if (charAt(text, at) != u'+' && charAt(text, at) != u'-')
        return false;
    int offsetHour, offsetMinute;
    // A numeric offset must end the text exactly: for "...:00+05:30", at is 19, the hour is at
    // 20-21, the colon at 22 and the minutes at 23-24, so the size is 25, which is 19 + 6.
    return digitsAt(text, at + 1, 2, offsetHour) && charAt(text, at + 3) == u':'
        && digitsAt(text, at + 4, 2, offsetMinute) && at + 6 == text.size() && offsetHour <= 23
        && offsetMinute <= 59;
}

Result<UpdateManifest> UpdateManifest::parse(const QByteArray& body)
{
    using R = Result<UpdateManifest>;
    // Malformed input comes back as a discarded value, checked next, instead of ending the parse
    // some other way.
    const Json json = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (json.is_discarded())
        return R::failure(QStringLiteral("the manifest is not JSON"));
    if (!json.is_object())
        return R::failure(QStringLiteral("the manifest is not a JSON object"));

    UpdateManifest manifest;
    // "name" is consulted only when "version" is absent. A "version" that is present but not a
    // string fails without looking at "name".
    auto versionMember = json.find("version");
    if (versionMember == json.end())
        versionMember = json.find("name");
    if (versionMember == json.end() || !versionMember->is_string())
        return R::failure(QStringLiteral("the manifest has no version"));
    const QString versionText = QString::fromStdString(versionMember->get<std::string>());
    const auto version = SemanticVersion::parse(versionText);
    if (!version)
        return R::failure(
            QStringLiteral("the manifest's version \"%1\" is not a semantic version").arg(versionText));
    manifest.version = *version;

    const auto notes = json.find("notes");
    // As with pub_date and platforms, JSON null counts as absent.
    if (notes != json.end() && !notes->is_null()) {
        if (!notes->is_string())
            return R::failure(QStringLiteral("the manifest's notes are not a string"));
        manifest.notes = QString::fromStdString(notes->get<std::string>());
    }

    const auto pubDate = json.find("pub_date");
    if (pubDate != json.end() && !pubDate->is_null()) {
        // A non-string pub_date becomes empty text, which the check rejects, so both cases get one
        // message.
        const QString date
            = pubDate->is_string() ? QString::fromStdString(pubDate->get<std::string>()) : QString();
        if (!isRfc3339DateTime(date))
            return R::failure(QStringLiteral("the manifest's pub_date is not an RFC 3339 date-time"));
        manifest.pubDate = date;
    }

    const auto platforms = json.find("platforms");
    if (platforms != json.end() && !platforms->is_null()) {
        if (!platforms->is_object())
            return R::failure(QStringLiteral("the manifest's platforms is not an object"));
        std::map<QString, UpdateTarget> targets;
        // The first malformed platform target aborts the whole parse; the targets are kept by
        // name.
        for (auto it = platforms->begin(); it != platforms->end(); ++it) {
            const QString name = QString::fromStdString(it.key());
            auto target = readTarget(it.value(), QStringLiteral("platform \"%1\"").arg(name));
            if (!target)
                return R::failure(target.error());
            targets.emplace(name, target.value());
        }
        manifest.platforms = std::move(targets);
    } else {
        // Without a platforms object, the top level itself must be a complete target; with one,
        // any top-level url is not read.
        auto target = readTarget(json, QStringLiteral("the download"));
        if (!target)
            return R::failure(target.error());
        manifest.topLevel = target.value();
    }
    return R::success(std::move(manifest));
}

Result<UpdateTarget> UpdateManifest::target(const QString& platform) const
{
    // parse() fills topLevel whenever it leaves platforms unset, so that single target serves
    // every platform name.
    if (!platforms)
        return Result<UpdateTarget>::success(*topLevel);
    // Names must match exactly, case included.
    const auto it = platforms->find(platform);
    if (it == platforms->end())
        return Result<UpdateTarget>::failure(
            QStringLiteral("the manifest has no entry for the platform \"%1\"").arg(platform));
    return Result<UpdateTarget>::success(it->second);
}

} // namespace kavro
