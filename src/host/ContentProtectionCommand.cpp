/*
 * Registers a host command that excludes a named window from screen capture. The registered
 * handler reads the "name" argument and passes it to a body that only attach() installs; until
 * then every call fails. protect resolves the label to a window with a native handle, asks the
 * system, answers success and returns the system's outcome. attach's body then records that
 * outcome in the optional CaptureStatus.
 */
#include "host/ContentProtectionCommand.h"

#include "host/CaptureStatus.h"
#include "host/platform/ContentProtection.h"

#include <QWindow>

namespace kavro {

ContentProtectionCommand::ContentProtectionCommand(HostCommandRegistry& registry, QObject* parent)
    : QObject(parent)
{
    const QString name = QString::fromLatin1(kName);
    registry.registerCommand(name, this, [this, name](const Json& args, Callback<Json> done) {
        const Result<QString> label = HostCommandRegistry::stringArgument(args, "name", name);
        if (!label) {
            done(Result<Json>::failure(label.error()));
        } else if (!m_body) {
            done(Result<Json>::failure(QStringLiteral("%1: capture exclusion is not available").arg(name)));
        } else {
            m_body(label.value(), std::move(done));
        }
    });
}

void ContentProtectionCommand::attach(
    ContentProtection& protection, WindowLookup windows, CaptureStatus* status)
{
    // protection is captured by reference, so it must outlive this command.
    setBody([&protection, windows = std::move(windows), status](const QString& label, Callback<Json> done) {
        const std::optional<CaptureExclusion> outcome = protect(protection, windows, label, done);
        // When protect has already answered a failure it returns nullopt, so nothing is recorded.
        // status may be null.
        if (outcome && status) {
            status->record(label, *outcome);
        }
    });
}

std::optional<CaptureExclusion> ContentProtectionCommand::protect(ContentProtection& protection,
    const WindowLookup& windows, const QString& label, const Callback<Json>& done)
{
    // A missing lookup counts as no window, while a found label may still hold a null pointer,
    // which the handle check below rejects.
    const std::optional<QWindow*> window = windows ? windows(label) : std::nullopt;
    if (!window) {
        done(Result<Json>::failure(QStringLiteral("no window with label `%1`").arg(label)));
        return std::nullopt;
    }
    // A window whose native window was never made (or is gone) has no handle to hand to the system.
    QWindow* native = *window;
    if (!native || !native->handle() || native->winId() == 0) {
        done(Result<Json>::failure(QStringLiteral("the window `%1` has no native handle").arg(label)));
        return std::nullopt;
    }
    // Whatever the system says, the request is done: a window it cannot hide stays visible to capture.
    const CaptureExclusion outcome = protection.excludeFromCapture(quintptr(native->winId()));
    // The answer is success with an empty Json even when the outcome is not Hidden. Callers learn
    // of that only through CaptureStatus.
    done(Result<Json>::success(Json()));
    return outcome;
}

} // namespace kavro
