/*
 * Parses version texts into three 64-bit core numbers plus pre-release and build identifier lists,
 * prints them in normal form, and orders them. parse() cuts off build metadata at the first '+',
 * then the pre-release at the first '-', and splits the rest on dots, with the anonymous helpers
 * checking each piece; compareIdentifier and compareLists give the precedence that operator<=>
 * applies to both lists.
 */
#include "host/SemanticVersion.h"

namespace kavro {

namespace {

bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool isIdentifierChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
}

// A numeric core part: digits only, no leading zero (except "0" itself), fits in 64 bits.
std::optional<quint64> parseNumber(const QString& text)
{
    // "0" passes and "01" fails; toULongLong reports overflow, so "18446744073709551616" gives
    // none.
    if (!isDigits(text) || (text.size() > 1 && text.front() == u'0'))
        return std::nullopt;
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QStringList> parseIdentifiers(const QString& text, bool numericWithoutLeadingZero)
{
    QStringList parts = text.split(u'.');
    for (const QString& part : parts) {
        // An empty part rejects the whole text, e.g. "rc..1", a trailing dot, or nothing after the
        // separator.
        if (part.isEmpty())
            return std::nullopt;
        for (QChar c : part) {
            if (!isIdentifierChar(c))
                return std::nullopt;
        }
        // Only the pre-release rejects "01"; build metadata keeps such identifiers as written.
        if (numericWithoutLeadingZero && isDigits(part) && part.size() > 1 && part.front() == u'0')
            return std::nullopt;
    }
    return parts;
}

std::strong_ordering compareIdentifier(const QString& a, const QString& b)
{
    const bool aNumeric = isDigits(a);
    const bool bNumeric = isDigits(b);
    if (aNumeric && bNumeric) {
        // Compare digit strings by length first (leading zeros are only possible in build metadata),
        // so arbitrarily long numbers never overflow.
        QString x = a, y = b;
        // Leading zeros are stripped to one digit, so "007" equals "7"; after that "10" beats "9"
        // by length alone.
        while (x.size() > 1 && x.front() == u'0')
            x.remove(0, 1);
        while (y.size() > 1 && y.front() == u'0')
            y.remove(0, 1);
        if (x.size() != y.size())
            return x.size() <=> y.size();
        const int c = QString::compare(x, y);
        return c <=> 0;
    }
    if (aNumeric != bNumeric)
        return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
    // Case-sensitive comparison by UTF-16 code unit, so "Z" sorts below "a".
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c <=> 0;
}

std::strong_ordering compareLists(const QStringList& a, const QStringList& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = compareIdentifier(a[i], b[i]);
        if (c != 0)
            return c;
    }
    // When all shared positions are equal, the shorter list is lower, so [alpha] < [alpha, 1] and
    // an empty list is below any other.
    return a.size() <=> b.size();
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString& input)
{
    QString text = input;
    qsizetype skip = 0;
    // Only a lowercase 'v' is dropped; "V1.0.0" fails at the core.
    while (skip < text.size() && text[skip] == u'v')
        ++skip;
    text = text.mid(skip);

    SemanticVersion version;
    // Build metadata is split off first, so a '-' inside it ("1.0.0+exp-2") is not taken for a
    // pre-release.
    const qsizetype plus = text.indexOf(u'+');
    if (plus >= 0) {
        auto build = parseIdentifiers(text.mid(plus + 1), false);
        if (!build)
            return std::nullopt;
        version.m_build = *build;
        text.truncate(plus);
    }
    // The first '-' starts the pre-release; later hyphens are identifier characters ("rc-1").
    const qsizetype dash = text.indexOf(u'-');
    if (dash >= 0) {
        auto pre = parseIdentifiers(text.mid(dash + 1), true);
        if (!pre)
            return std::nullopt;
        version.m_preRelease = *pre;
        text.truncate(dash);
    }
    const QStringList core = text.split(u'.');
    if (core.size() != 3)
        return std::nullopt;
    const auto major = parseNumber(core[0]);
    const auto minor = parseNumber(core[1]);
    const auto patch = parseNumber(core[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    version.m_major = *major;
    version.m_minor = *minor;
    version.m_patch = *patch;
    return version;
}

QString SemanticVersion::toString() const
{
    QString text = QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch);
    if (!m_preRelease.isEmpty())
        text += u'-' + m_preRelease.join(u'.');
    // Build identifiers print as stored, leading zeros included.
    if (!m_build.isEmpty())
        text += u'+' + m_build.join(u'.');
    return text;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const
{
    if (auto c = m_major <=> other.m_major; c != 0)
        return c;
    if (auto c = m_minor <=> other.m_minor; c != 0)
        return c;
    if (auto c = m_patch <=> other.m_patch; c != 0)
        return c;
    // A pre-release is below the release it leads to.
    if (m_preRelease.isEmpty() != other.m_preRelease.isEmpty())
        return m_preRelease.isEmpty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // Both versions have a pre-release here, e.g. 1.0.0-alpha.1 < 1.0.0-alpha.beta, since numeric
    // is below alphanumeric.
    if (auto c = compareLists(m_preRelease, other.m_preRelease); c != 0)
        return c;
    // No build metadata is below any build metadata (compareLists gives that for an empty list).
    return compareLists(m_build, other.m_build);
}

} // namespace kavro
