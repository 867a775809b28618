// The composition root: builds every service of the process once and hands them to whoever needs them.
#include "ApplicationConfig.h"
#include "OrderlyExit.h"
#include "account/AccountSettings.h"
#include "account/Session.h"
#include "account/widgets/AccountRoutes.h"
#include "host/CaptureStatus.h"
#include "host/Clock.h"
#include "host/ContentProtectionCommand.h"
#include "host/DiagnosticLog.h"
#include "host/HostCommandRegistry.h"
#include "host/NetworkStatus.h"
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"
#include "host/ShortcutRegistrar.h"
#include "host/SingleInstance.h"
#include "host/SystemColorScheme.h"
#include "host/SystemVersion.h"
#include "host/UpdateService.h"
#include "host/platform/ContentProtection.h"
#include "host/platform/HotKeyBackend.h"
#include "host/platform/InstallerHandoff.h"
#include "host/widgets/HostWindow.h"
#include "host/widgets/InterfaceFonts.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowManager.h"
#include "host/widgets/WindowView.h"
#include "kavro/BuildSettings.h"
#include "notes/NoteJournal.h"
#include "prompter/widgets/PrompterWindow.h"
#include "ui/widgets/AboutPage.h"
#include "ui/widgets/MainRoute.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

QtMessageHandler previousHandler = nullptr;
// The product name of the configuration, for the reports printed before (or instead of) a window.
QByteArray productName;

// Qt ends the process with qFatal() (an abort and a core file) when no windowing system can be
// reached. During start-up that becomes a plain error report and a failing exit status instead.
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s: the windowing system could not be started: %s\n", productName.constData(),
            qPrintable(message));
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

// Qt's own texts (the file dialogs, standard buttons, context menus of line edits) in Chinese, as the
// rest of the program speaks. The Windows program carries the file as a resource; on Linux it is the
// system's (qt6-translations-l10n); a copy beside the program serves a portable install.
void installQtTranslations(QTranslator& translator)
{
    const QString name = QStringLiteral("qtbase_zh_CN");
    const QStringList folders { QStringLiteral(":/qt-translations"),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations") };
    for (const QString& folder : folders) {
        if (translator.load(name, folder)) {
            QCoreApplication::installTranslator(&translator);
            return;
        }
    }
    qInfo("kavro: Qt's Chinese translations (%s.qm) not found; Qt's dialogs speak English", qPrintable(name));
}

} // namespace

int main(int argc, char** argv)
{
    const kavro::ApplicationConfig config = kavro::ApplicationConfig::builtIn();
    productName = config.productName.toUtf8();

    previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);

    // The identifier names the per-user data folder (settings, diagnostic log).
    QCoreApplication::setApplicationName(config.identifier);
    QCoreApplication::setApplicationVersion(config.version);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(kavro::ApplicationConfig::windowIcon())));
    QTranslator qtTranslations;
    installQtTranslations(qtTranslations);
    // Runs last but one, after the single-instance name below is let go: the update service's start of
    // the program again (the new process must not find this one still running).
    struct AtEnd {
        std::function<void()> run;
        ~AtEnd()
        {
            if (run) {
                run();
            }
        }
    } startAgainAtEnd;
    // One program per user: a later launch brings the running one forward and ends here, before it
    // opens a second main window or grabs a second set of shortcuts.
    kavro::SingleInstance instance(kavro::SingleInstance::defaultServerName(config.identifier));
    if (instance.handOver()) {
        return EXIT_SUCCESS;
    }
    if (!instance.listen()) {
        std::fprintf(
            stderr, "%s: already running (%s)\n", productName.constData(), qPrintable(instance.error()));
        return EXIT_FAILURE;
    }

    kavro::loadInterfaceFonts();
    QApplication::setFont(kavro::interfaceFont());

    kavro::HostCommandRegistry commands;
    kavro::ContentProtectionCommand contentProtection(commands);

    kavro::SettingsDatabase settings(kavro::SettingsDatabase::defaultPath());
    // The program's messages (the journal's faults among them) go to the diagnostic log from here on.
    kavro::DiagnosticLog diagnosticLog(kavro::DiagnosticLog::defaultFilePath());
    const DiagnosticMessages diagnosticMessages(diagnosticLog);
    // Edits the server has not acknowledged yet; outlives every window view that writes to it.
    kavro::NoteJournal journal(kavro::NoteJournal::pathBeside(settings.filePath()));
    kavro::SystemColorScheme systemScheme;
    kavro::RouteTable routes;
    kavro::InterfaceRoot root(settings, kavro::Clock::system(), systemScheme, routes);
    std::unique_ptr<kavro::HotKeyBackend> hotKeys = kavro::createHotKeyBackend();
    kavro::ShortcutRegistrar shortcuts(*hotKeys);
    std::unique_ptr<kavro::ContentProtection> captureExclusion = kavro::createContentProtection();
    kavro::WindowManager windows(root);
    kavro::CaptureStatus captureStatus;
    contentProtection.attach(
        *captureExclusion,
        [&windows](const QString& label) -> std::optional<QWindow*> {
            kavro::HostWindow* window = windows.window(label);
            return window ? std::optional<QWindow*>(window->windowHandle()) : std::nullopt;
        },
        &captureStatus);
    kavro::PrompterWindow prompter(windows, *captureExclusion, commands, shortcuts);
    prompter.watchCaptureStatus(captureStatus);
    routes.add(QStringLiteral("/notes/detail"), prompter.viewFactory(), { .alwaysDark = true });
    // Account: an API client per view, "/login", the session guard in front of "/" and "/notes/detail".
    kavro::SystemNetworkStatus networkStatus;
    // "/": the main layout with its settings dialog; the dialog's "about" page is added by name here.
    // Updates: checked, downloaded and installed only when the About page asks.
    // Every way the program ends (SIGTERM/SIGINT, the update hand-off) closes the windows as the user
    // would, so their waiting saves go out first.
    kavro::OrderlyExit orderlyExit(windows, kavro::Clock::system());
    orderlyExit.installSignalHandlers();
    std::unique_ptr<kavro::InstallerHandoff> installerHandoff = kavro::createInstallerHandoff();
    kavro::UpdateService updates(
        {
            .manifestUrl = config.updater.manifestUrls.value(0),
            .publicKey = config.updater.publicKey,
            .currentVersion = config.version,
            .installModeArguments = { config.updater.installerArgument() },
            .executablePath = QCoreApplication::applicationFilePath(),
            .installedProgramPath = installerHandoff->installedProgramPath(),
            .arguments = QCoreApplication::arguments().mid(1),
        },
        kavro::Clock::system(), *installerHandoff, orderlyExit);
    kavro::SystemVersion versions(config.version);
    kavro::installMainRoute(routes, {
        .network = &networkStatus,
        .prompter = &prompter,
        .journal = &journal,
        .settingsPages = {
            {QStringLiteral("about"), [&updates, &versions](kavro::WindowView& view, QWidget* parent) -> QWidget* {
                return new kavro::AboutPage(updates, versions, view.settings(), view.toasts(), parent);
            }},
        },
    });
    kavro::installAccount(root, routes,
        {
            .servers = { QString::fromUtf8(kavro::build::kApiProdBaseUrl),
                QString::fromUtf8(kavro::build::kApiDevBaseUrl) },
            .log = &diagnosticLog,
            .network = &networkStatus,
        });
    // The prompter needs no server: a session the server ends leaves a running prompter alone, while
    // the user's sign-out turns it to the login screen.
    prompter.keepThroughServerEnd(routes, [](kavro::SettingsStore& store) {
        return kavro::Session::fromStored(store.get(kavro::settings::token)).has_value();
    });
    for (const kavro::WindowOptions& options : config.windows) {
        const auto created = windows.create(options);
        if (!created) {
            std::fprintf(stderr, "%s: %s\n", productName.constData(), qPrintable(created.error()));
            return EXIT_FAILURE;
        }
    }
    // A later launch: the main window comes forward (opened again if it was closed while the prompter
    // window kept the program running).
    QObject::connect(&instance, &kavro::SingleInstance::activationRequested, &windows, [&windows, &config] {
        for (const kavro::WindowOptions& options : config.windows) {
            kavro::HostWindow* window = windows.window(options.label);
            if (!window) {
                const auto created = windows.create(options);
                window = created ? created.value() : nullptr;
            }
            if (window) {
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                window->show();
                window->raise();
                window->activateWindow();
            }
        }
    });
    const int code = app.exec();
    startAgainAtEnd.run = orderlyExit.takePendingStart();
    return code;
}
