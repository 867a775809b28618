#pragma once
// Which recognition engines this build has. The English word engine needs PocketSphinx and its model;
// a build without them (or a model folder that is missing) has none, and says so.
#include "voice/RecognitionEngine.h"

#include <QString>
#include <memory>

namespace kavro {

// The English word engine, or null where this build or machine has none. `modelDir`: the folder that
// holds en-us/ and cmudict-en-us.dict; empty for the one the build was configured with.
std::unique_ptr<RecognitionEngine> createWordEngine(const QString& modelDir = {}, QString* error = nullptr);

} // namespace kavro
