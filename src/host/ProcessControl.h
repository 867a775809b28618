#pragma once
// Starting a program and ending this one: what the update service needs to restart the program and
// to leave the way clear for an installer. Tests replace it with a recorder.
#include <QString>
#include <QStringList>

namespace kavro {

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Starts `program` detached from this process; false when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Ends the program with `code` (the event loop returns, the composition root unwinds).
    virtual void exit(int code) = 0;
};

// QProcess::startDetached and QCoreApplication::exit.
class SystemProcessControl final : public ProcessControl {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
    void exit(int code) override;
};

} // namespace kavro
