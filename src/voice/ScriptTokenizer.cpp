/*
 * Splits a text into Han, number and word tokens in one pass over its code points and flags the
 * token before each clause-end mark; tokenize and keysOf both go through run and differ only in
 * whether bracketed cues are skipped. Surrogate pairs are joined into one code point for classing,
 * while start and end stay UTF-16 indexes. Spaces and other punctuation yield no token.
 */
#include "voice/ScriptTokenizer.h"

#include "voice/HanReadings.h"

namespace kavro {

namespace {

// Han letters are excluded so that a word stops where Han text begins: "abc中" gives the word "abc"
// and then a Han token.
bool isWordLetter(char32_t ch)
{
    return !HanReadings::isHan(ch) && QChar::isLetter(ch);
}

// Counts runs of a, e, i, o, u, y in the lower-cased key: "reading" has "ea" and "i", so 2;
// "rhythm" has one "y", so 1. A key with no vowel still counts as 1 syllable, and accented vowels
// do not count.
int vowelGroups(const QString& word)
{
    int groups = 0;
    bool inVowel = false;
    for (QChar ch : word) {
        const bool vowel = QStringLiteral("aeiouy").contains(ch);
        if (vowel && !inVowel)
            ++groups;
        inVowel = vowel;
    }
    return std::max(groups, 1);
}

} // namespace

bool ScriptTokenizer::isClauseEndMark(QChar ch)
{
    static const QString marks = QStringLiteral("，。！？；：,.!?;:\n\u2029");
    return marks.contains(ch);
}

QList<ScriptToken> ScriptTokenizer::tokenize(const QString& text)
{
    return run(text, true);
}

QStringList ScriptTokenizer::keysOf(const QString& heard)
{
    QStringList keys;
    for (const ScriptToken& token : run(heard, false))
        keys.append(token.key);
    return keys;
}

QList<ScriptToken> ScriptTokenizer::run(const QString& text, bool skipCues)
{
    QList<ScriptToken> tokens;
    const int length = static_cast<int>(text.size());
    int i = 0;
    // A mark before the first token has nothing to flag and is dropped; several marks in a row set
    // the same flag once.
    auto markClauseEnd = [&tokens] {
        if (!tokens.isEmpty())
            tokens.last().clauseEnd = true;
    };
    while (i < length) {
        const QChar ch = text.at(i);
        char32_t cp = ch.unicode();
        int width = 1;
        // A lone surrogate is classed by itself with width 1.
        if (ch.isHighSurrogate() && i + 1 < length && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(ch, text.at(i + 1));
            width = 2;
        }

        // If the bracket is closed, reading resumes after the close; if not, it resumes at the
        // line break, which is then read as a clause-end mark and flags the token before the cue.
        if (skipCues && (cp == u'[' || cp == u'【')) {
            const char16_t close = cp == u'[' ? u']' : u'】';
            int j = i + 1;
            while (j < length && text.at(j) != QChar(close) && text.at(j) != u'\n' && text.at(j) != u'\u2029')
                ++j;
            i = (j < length && text.at(j) == QChar(close)) ? j + 1 : j;
            continue;
        }
        if (HanReadings::isHan(cp)) {
            ScriptToken token;
            token.kind = ScriptToken::Kind::Han;
            token.start = i;
            token.end = i + width;
            token.key = HanReadings::toneless(cp);
            // When there is no reading, the character itself is the key, so it can still match the
            // same character heard.
            if (token.key.isEmpty())
                token.key = text.mid(i, width);
            tokens.append(token);
            i += width;
            continue;
        }
        // A run of digits is one token with a syllable per digit: "2024" gives key "2024" and 4
        // syllables, and "1.5" gives "1" and "5".
        if (QChar::isDigit(cp)) {
            int j = i;
            while (j < length && text.at(j).isDigit())
                ++j;
            ScriptToken token;
            token.kind = ScriptToken::Kind::Number;
            token.start = i;
            token.end = j;
            token.key = text.mid(i, j - i);
            token.syllables = j - i;
            tokens.append(token);
            i = j;
            continue;
        }
        if (isWordLetter(cp)) {
            int j = i;
            QString key;
            while (j < length) {
                const QChar c = text.at(j);
                char32_t code = c.unicode();
                int w = 1;
                if (c.isHighSurrogate() && j + 1 < length && text.at(j + 1).isLowSurrogate()) {
                    code = QChar::surrogateToUcs4(c, text.at(j + 1));
                    w = 2;
                }
                // An apostrophe counts only between letters: "don't" stays whole, "dogs'" ends at
                // "dogs", and a curly apostrophe is stored as '.
                const bool apostrophe = (c == u'\'' || c == u'\u2019') && j + 1 < length
                    && isWordLetter(text.at(j + 1).unicode()) && !key.isEmpty();
                if (!isWordLetter(code) && !apostrophe)
                    break;
                key += apostrophe ? QStringLiteral("'") : text.mid(j, w).toLower();
                j += w;
            }
            ScriptToken token;
            token.kind = ScriptToken::Kind::Word;
            token.start = i;
            token.end = j;
            token.key = key;
            token.syllables = vowelGroups(key);
            tokens.append(token);
            i = j;
            continue;
        }
        // Spaces, other punctuation and, in keysOf, brackets only advance.
        if (isClauseEndMark(ch))
            markClauseEnd();
        i += width;
    }
    return tokens;
}

} // namespace kavro
