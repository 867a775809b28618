#pragma once
// A semantic version MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD] as release manifests give it. Any number
// of leading "v" characters is dropped before parsing ("vv1.2.0" is 1.2.0).
//
// Ordering: major, minor and patch numerically; then pre-release precedence (a version with a
// pre-release part is lower than the same version without one; identifiers compare numerically when
// both are digits, as text otherwise, numeric below alphanumeric, a longer list above its prefix);
// then build metadata, compared the same way, with no metadata below any metadata. So 1.0.0+2 is newer
// than 1.0.0, which keeps "strictly greater" meaningful for republished builds.
#include <QString>
#include <QStringList>
#include <compare>
#include <optional>

namespace kavro {

class SemanticVersion {
public:
    static std::optional<SemanticVersion> parse(const QString& text);

    quint64 major() const { return m_major; }
    quint64 minor() const { return m_minor; }
    quint64 patch() const { return m_patch; }
    const QStringList& preRelease() const { return m_preRelease; }
    const QStringList& build() const { return m_build; }

    // The normal form: no leading "v", e.g. "1.2.0-beta.1+exp.sha".
    QString toString() const;

    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }

private:
    quint64 m_major = 0;
    quint64 m_minor = 0;
    quint64 m_patch = 0;
    QStringList m_preRelease;
    QStringList m_build;
};

} // namespace kavro
