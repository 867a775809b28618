// The engine factory of a build without PocketSphinx: there is no English word engine.
#include "voice/VoiceEngines.h"

namespace kavro {

std::unique_ptr<RecognitionEngine> createWordEngine(const QString& modelDir, QString* error)
{
    Q_UNUSED(modelDir);
    if (error)
        *error = QStringLiteral("this build has no English speech recognition");
    return nullptr;
}

} // namespace kavro
