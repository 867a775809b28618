#include "ui/widgets/MainRoute.h"

#include "account/AccountSettings.h"
#include "account/ApiClient.h"
#include "host/NetworkStatus.h"
#include "host/SettingsStore.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WidgetWindowVisibility.h"
#include "host/widgets/WindowView.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/NoteJournal.h"
#include "notes/NotesService.h"
#include "notes/widgets/NotesList.h"
#include "notes/widgets/SaveBeforeClose.h"
#include "prompter/widgets/PrompterWindow.h"
#include "ui/widgets/MainLayout.h"
#include "ui/widgets/SettingsDialog.h"
#include "ui/widgets/Sidebar.h"

#include <QString>
#include <memory>

namespace kavro {
namespace {

// Whose notes a view's notes services hold: the signed-in user's `uuid` (the whole record when the
// server sent none).
struct NotesOwner {
    Json identity;
};

Json identityOf(const Json& user)
{
    if (user.is_object()) {
        if (const auto it = user.find("uuid"); it != user.end()) {
            return *it;
        }
    }
    return user;
}

bool heldForAnotherUser(WindowView& view);

// The view's notes services, attached once per view. Attachment order matters: services go newest
// first, so the autosave (which sends a waiting save as it goes) ends before the service and the
// API client it sends through.
NotesService& notesOf(WindowView& view, NetworkStatus* network, NoteJournal* journal)
{
    if (NotesService* existing = view.find<NotesService>()) {
        return *existing;
    }
    ApiClient& api = view.service<ApiClient>();
    view.attach(std::make_unique<NotesOwner>(NotesOwner { identityOf(view.settings().get(settings::user)) }));
    // A server on this machine never waits for the system's network (the account area attaches
    // this status with the view's API client; a view without one gets its own).
    ServerNetworkStatus* reach = view.find<ServerNetworkStatus>();
    if (!reach) {
        reach = &view.attach(
            std::make_unique<ServerNetworkStatus>(network, [&api] { return api.targetsLoopback(); }));
    }
    auto& visibility = view.attach(std::make_unique<WidgetWindowVisibility>(view.window()));
    auto& service = view.attach(std::make_unique<NotesService>(apiRequestFor(api), view.clock(), reach,
        &visibility, [&view](const QString& text, ToastStyle style) { view.showToast(text, style); }));
    // After a session ended with 40100, the next sign-in gives the client a new token: what the
    // service held back goes out with it.
    QObject::connect(&api, &ApiClient::tokenChanged, &service, [&service, &view](const QString& token) {
        if (!token.isEmpty() && !heldForAnotherUser(view)) {
            service.resumeSession();
        }
    });
    // Unsent edits are kept per user and environment; what earlier runs left is sent again.
    if (journal) {
        service.attachJournal(
            *journal, JournalScope::of(view.settings().get(settings::user), api.environment()));
    }
    auto& current = view.attach(std::make_unique<CurrentNote>());
    auto& autosave
        = view.attach(std::make_unique<NoteAutosave>(current, view.settings(), service, view.clock()));
    view.attach(std::make_unique<SaveBeforeClose>(view.window(), autosave, service, view.clock()));
    return service;
}

// After the session ended without a restart (the server rejected it), the view still holds the
// notes of the user who was signed in. Another user must not see them.
bool heldForAnotherUser(WindowView& view)
{
    const NotesOwner* owner = view.find<NotesOwner>();
    return owner && owner->identity != identityOf(view.settings().get(settings::user));
}

} // namespace

void installMainRoute(RouteTable& routes, MainRouteSetup setup)
{
    routes.add(QStringLiteral("/"), [setup](WindowView& view) -> QWidget* {
        if (heldForAnotherUser(view)) {
            view.restart(QStringLiteral("/"));
            return new QWidget;
        }
        NotesService& notes = notesOf(view, setup.network, setup.journal);
        MainLayoutServices services {
            view.settings(),
            notes,
            view.service<CurrentNote>(),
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
