#pragma once
// What the system answered to each window's exclusion from capture, for the rest of this run.
//
// set_content_protection records every answer here (by window label). The first time in a run that a
// window is found not hidden from capture (refused, unconfirmed, or no exclusion on this system),
// noticeDue() goes out once for that label, so the window can tell the user before anybody records a
// stream believing the window is invisible. Later answers for the same label are recorded, never
// announced again; a window that is hidden announces nothing.
#include "host/platform/ContentProtection.h"

#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <map>
#include <optional>

namespace kavro {

class CaptureStatus : public QObject {
    Q_OBJECT
public:
    explicit CaptureStatus(QObject* parent = nullptr);

    void record(const QString& label, CaptureExclusion outcome);
    // The last answer for the window of this label in this run, if one was asked for.
    std::optional<CaptureExclusion> outcome(const QString& label) const;

signals:
    // Every answer, as it is recorded.
    void recorded(const QString& label, kavro::CaptureExclusion outcome);
    // Once per run and label: the window is not hidden from capture.
    void noticeDue(const QString& label, kavro::CaptureExclusion outcome);

private:
    std::map<QString, CaptureExclusion> m_outcomes;
    QSet<QString> m_announced;
};

} // namespace kavro

Q_DECLARE_METATYPE(kavro::CaptureExclusion)
