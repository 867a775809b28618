// The composition root: builds every service of the process once and hands them to whoever needs them.
#include "ApplicationConfig.h"

#include "host/Clock.h"
#include "host/ContentProtectionCommand.h"
#include "host/HostCommandRegistry.h"
#include "host/SettingsDatabase.h"
#include "host/SystemColorScheme.h"
#include "host/widgets/InterfaceFonts.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowManager.h"
#include "host/widgets/WindowView.h"
#include "host/ShortcutRegistrar.h"
#include "host/platform/ContentProtection.h"
#include "host/platform/HotKeyBackend.h"
#include "host/widgets/HostWindow.h"
#include "prompter/widgets/PrompterWindow.h"
#include "account/widgets/AccountRoutes.h"
#include "host/DiagnosticLog.h"
#include "kavro/BuildSettings.h"
#include "notes/NetworkStatus.h"
#include "ui/widgets/MainRoute.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler previousHandler = nullptr;

// Qt ends the process with qFatal() (an abort and a core file) when no windowing system can be
// reached. During start-up that becomes a plain error report and a failing exit status instead.
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Kavro提词器: the windowing system could not be started: %s\n", qPrintable(message));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

// The program's own messages (categories "kavro.*", e.g. the capture exclusion's answers) also go to
// the diagnostic log: a Windows GUI program has no console, so that file is where they can be read.
kavro::DiagnosticLog* messageLog = nullptr;

void diagnosticMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (messageLog && context.category && qstrncmp(context.category, "kavro.", 6) == 0) {
        messageLog->write(QString::fromLatin1(context.category), message);
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

struct DiagnosticMessages {
    explicit DiagnosticMessages(kavro::DiagnosticLog& log)
    {
        messageLog = &log;
        previousHandler = qInstallMessageHandler(diagnosticMessageHandler);
    }
    ~DiagnosticMessages()
    {
        qInstallMessageHandler(previousHandler);
        messageLog = nullptr;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const kavro::ApplicationConfig config = kavro::ApplicationConfig::builtIn();

    previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);

    // The identifier names the per-user data folder (settings, diagnostic log).
    QCoreApplication::setApplicationName(config.identifier);
    QCoreApplication::setApplicationVersion(config.version);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(kavro::ApplicationConfig::windowIcon())));
    kavro::loadInterfaceFonts();
    QApplication::setFont(kavro::interfaceFont());

    kavro::HostCommandRegistry commands;
    kavro::ContentProtectionCommand contentProtection(commands);

    kavro::SettingsDatabase settings(kavro::SettingsDatabase::defaultPath());
    kavro::SystemColorScheme systemScheme;
    kavro::RouteTable routes;
    kavro::InterfaceRoot root(settings, kavro::Clock::system(), systemScheme, routes);
    std::unique_ptr<kavro::HotKeyBackend> hotKeys = kavro::createHotKeyBackend();
    kavro::ShortcutRegistrar shortcuts(*hotKeys);
    std::unique_ptr<kavro::ContentProtection> captureExclusion = kavro::createContentProtection();
    kavro::WindowManager windows(root);
    contentProtection.attach(*captureExclusion, [&windows](const QString& label) -> std::optional<QWindow*> {
        kavro::HostWindow* window = windows.window(label);
        return window ? std::optional<QWindow*>(window->windowHandle()) : std::nullopt;
    });
    kavro::PrompterWindow prompter(windows, *captureExclusion, commands, shortcuts);
    routes.add(QStringLiteral("/notes/detail"), prompter.viewFactory(), {.alwaysDark = true});
    // Account: an API client per view, "/login", the session guard in front of "/" and "/notes/detail".
    kavro::DiagnosticLog diagnosticLog(kavro::DiagnosticLog::defaultFilePath());
    const DiagnosticMessages diagnosticMessages(diagnosticLog);
    kavro::SystemNetworkStatus networkStatus;
    // "/": the main layout. Until the settings dialog exists, its avatar and gear open the personal
    // center (the dialog's `profile` page) at the temporary route "/profile".
    kavro::installMainRoute(routes, {
        .network = &networkStatus,
        .prompter = &prompter,
        .openSettings = [](kavro::WindowView& view, const QString&) { view.navigate(QStringLiteral("/profile")); },
    });
    kavro::installAccount(root, routes, {
        .servers = {QString::fromUtf8(kavro::build::kApiProdBaseUrl), QString::fromUtf8(kavro::build::kApiDevBaseUrl)},
        .log = &diagnosticLog,
        .isOnline = [&networkStatus] { return networkStatus.isOnline(); },
        .watchOnline = [&networkStatus](QObject* context, std::function<void()> callback) {
            QObject::connect(&networkStatus, &kavro::NetworkStatus::onlineChanged, context, [callback] { callback(); });
        },
    });
    for (const kavro::WindowOptions& options : config.windows) {
        const auto created = windows.create(options);
        if (!created) {
            std::fprintf(stderr, "Kavro提词器: %s\n", qPrintable(created.error()));
            return EXIT_FAILURE;
        }
    }
    return app.exec();
}
