#pragma once
// What turns microphone audio into evidence of where the presenter is. Two kinds exist: a word engine
// reports the words it heard (English, with PocketSphinx); a pace engine reports only voice activity,
// syllables and pauses (the Chinese pace mode, for which no acoustic model is available to us). A
// word-level Mandarin engine would be one more word engine behind this interface.
//
// Engines run on the recognition thread, never on the GUI thread; they are fed 16 kHz mono samples in
// chunks of any size and answer what each chunk changed. Times are audio milliseconds since reset().
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kavro {

struct RecognitionUpdate {
    qint64 audioMs = 0; // audio time at the end of the chunk
    bool speaking = false; // the presenter is speaking (voice heard within the last moments)
    bool pause = false; // a pause long enough to end a clause began in this chunk
    int syllables = 0; // syllables counted in this chunk (pace engines)
    // Word engines: the words of the current utterance so far, when they changed in this chunk, and
    // the audio time at which the last of them ended.
    bool wordsChanged = false;
    QStringList words;
    qint64 lastWordEndMs = 0;
    bool utteranceEnded = false; // `words` is the final reading of an utterance that just ended
};

class RecognitionEngine {
public:
    enum class Kind { Words, Pace };

    virtual ~RecognitionEngine() = default;
    virtual Kind kind() const = 0;
    // The script's words near the presenter, for engines that fit their vocabulary to them. An engine
    // takes them up between utterances; an engine with no use for them ignores them.
    virtual void setContext(const QStringList& words) { Q_UNUSED(words); }
    virtual RecognitionUpdate process(const qint16* samples, qsizetype count) = 0;
    // Back to the state of a fresh engine, audio time 0.
    virtual void reset() = 0;
};

} // namespace kavro
