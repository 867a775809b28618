#include "ui/widgets/MainRoute.h"

#include "account/AccountSettings.h"
#include "account/ApiClient.h"
#include "host/NetworkStatus.h"
#include "host/SettingsStore.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowView.h"
#include "notes/widgets/NotesList.h"
#include "notes/widgets/NotesSession.h"
#include "prompter/widgets/PrompterWindow.h"
#include "ui/widgets/MainLayout.h"
#include "ui/widgets/SettingsDialog.h"
#include "ui/widgets/Sidebar.h"

#include <QString>
#include <memory>

namespace kavro {
namespace {

// The view's notes, built once per view. A server on this machine never waits for the system's
// network (the account area attaches this status with the view's API client; a view without one gets
// its own).
NotesSession& notesOf(WindowView& view, NetworkStatus* network, NoteJournal* journal)
{
    if (NotesSession* existing = view.find<NotesSession>()) {
        return *existing;
    }
    ApiClient& api = view.service<ApiClient>();
    ServerNetworkStatus* reach = view.find<ServerNetworkStatus>();
    if (!reach) {
        reach = &view.attach(
            std::make_unique<ServerNetworkStatus>(network, [&api] { return api.targetsLoopback(); }));
    }
    return view.attach(std::make_unique<NotesSession>(NotesSessionSetup {
        .api = &api,
        .settings = &view.settings(),
        .clock = &view.clock(),
        .window = view.window(),
        .network = reach,
        .journal = journal,
        .user = view.settings().get(settings::user),
        .toast = [&view](const QString& text, ToastStyle style) { view.showToast(text, style); },
    }));
}

// After the session ended without a restart (the server rejected it), the view still holds the
// notes of the user who was signed in. Another user must not see them.
bool heldForAnotherUser(WindowView& view)
{
    const NotesSession* notes = view.find<NotesSession>();
    return notes && notes->owner() != NotesSession::identityOf(view.settings().get(settings::user));
}

} // namespace

void installMainRoute(RouteTable& routes, MainRouteSetup setup)
{
    routes.add(QStringLiteral("/"), [setup](WindowView& view) -> QWidget* {
        if (heldForAnotherUser(view)) {
            view.restart(QStringLiteral("/"));
            return new QWidget;
        }
        NotesSession& notes = notesOf(view, setup.network, setup.journal);
        MainLayoutServices services {
            view.settings(),
            notes.service(),
            notes.current(),
            {}, // the sidebar is connected to the settings dialog below, once the dialog exists
            [setup, &view] {
                // The list has already made the chosen note current.
                if (setup.prompter) {
                    setup.prompter->openFromNoteList(view.window(), [] {});
                }
            },
            {},
            &view.clock(),
            [setup, &view] {
                if (setup.prompter) {
                    setup.prompter->openFromEditor(view.window());
                }
            },
        };
        auto* layout = new MainLayout(std::move(services));
        // Import and export results of the notes list.
        layout->notesList()->setNotice(
            [&view](const QString& text, ToastStyle style) { view.showToast(text, style); });
        // The layout holds the settings dialog; the sidebar opens it (avatar "profile", gear "basic").
        // The dialog is the connections' context, so they end with it.
        SettingsDialog* dialog = installSettingsDialog(
            view, layout, { .prompter = setup.prompter, .extraPages = setup.settingsPages });
        QObject::connect(layout->sidebar(), &Sidebar::avatarClicked, dialog,
            [dialog] { dialog->open(QStringLiteral("profile")); });
        QObject::connect(layout->sidebar(), &Sidebar::settingsClicked, dialog,
            [dialog] { dialog->open(QStringLiteral("basic")); });
        layout->setColorScheme(view.colorScheme());
        QObject::connect(&view, &WindowView::colorSchemeChanged, layout, &MainLayout::setColorScheme);
        return layout;
    });
}

} // namespace kavro
