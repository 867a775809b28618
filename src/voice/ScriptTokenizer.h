#pragma once
// The script as a row of tokens that speech can be matched against: Latin words (lower-cased, with
// inner apostrophes), runs of digits, and single Han characters keyed by their toneless pinyin, so that
// a word engine's homophones still match. Cue text in square brackets ([ ] or 【 】) is not read aloud
// and yields no tokens; an unclosed bracket runs to the end of its line. Offsets are UTF-16 indexes
// into the text given, so a view can map a token back to where it is drawn.
#include <QList>
#include <QString>
#include <QStringList>

namespace kavro {

struct ScriptToken {
    enum class Kind { Word, Number, Han };

    QString key;
    int start = 0; // first UTF-16 index of the token
    int end = 0; // one past its last UTF-16 index
    Kind kind = Kind::Word;
    // A clause ends right after it: ，。！？；：, their ASCII forms, or a line break before the next token.
    bool clauseEnd = false;
    // How many syllables it takes to say: 1 for a Han character, vowel groups for a word, digits for a
    // number. The pace mode counts syllables on the audio and walks the script by this weight.
    int syllables = 1;

    bool operator==(const ScriptToken&) const = default;
};

class ScriptTokenizer {
public:
    static QList<ScriptToken> tokenize(const QString& text);
    // The keys of what an engine heard, by the same rules (brackets are not special there).
    static QStringList keysOf(const QString& heard);
    static bool isClauseEndMark(QChar ch);

private:
    static QList<ScriptToken> run(const QString& text, bool skipCues);
};

} // namespace kavro
