#pragma once
// Safe extraction of an update archive (a ZIP held in memory) into a fresh directory, with libzip.
//
// Before anything is written every entry is checked: a name that is empty, absolute ("/x", "\x",
// "C:..."), contains a ":" or a ".." component (with "/" or "\" as separator), or an entry that is a
// symbolic link, fails the whole archive. The entry count and the total uncompressed size are capped
// (an archive bomb), and the cap is enforced on the bytes actually inflated, not on what the archive
// declares. Files are created new (an existing file is never overwritten or followed). Thread-safe.
#include "host/Result.h"

#include <QByteArray>
#include <QString>

namespace kavro {

struct ExtractionLimits {
    qint64 maxTotalBytes = qint64(1) << 30; // 1 GiB uncompressed
    qint64 maxEntries = 10000;
};

namespace archive {

// Extracts `zip` into the existing directory `targetDir`. On failure part of the archive may already
// be in `targetDir`, but nothing is ever written outside it.
Result<Unit> extractZip(const QByteArray& zip, const QString& targetDir, const ExtractionLimits& limits = {});

// Why an entry name may not be extracted, or empty when it may.
QString entryNameProblem(const QString& name);

} // namespace archive
} // namespace kavro
