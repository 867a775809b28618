#include "ui/widgets/MainRoute.h"

#include "account/ApiClient.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowView.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/NotesService.h"
#include "notes/widgets/WidgetWindowVisibility.h"
#include "prompter/widgets/PrompterWindow.h"
#include "ui/widgets/MainLayout.h"
#include "ui/widgets/SettingsDialog.h"

#include <QPointer>
#include <QString>
#include <memory>

namespace kavro {
namespace {

// The view's notes services, attached once per view. Attachment order matters: services go newest
// first, so the autosave (which sends a waiting save as it goes) ends before the service and the
// API client it sends through.
NotesService& notesOf(WindowView& view, NetworkStatus* network)
{
    if (NotesService* existing = view.find<NotesService>()) {
        return *existing;
    }
    auto& visibility = view.attach(std::make_unique<WidgetWindowVisibility>(view.window()));
    auto& service = view.attach(
        std::make_unique<NotesService>(apiRequestFor(view.service<ApiClient>()), view.clock(), network,
            &visibility, [&view](const QString& text, ToastStyle style) { view.showToast(text, style); }));
    auto& current = view.attach(std::make_unique<CurrentNote>());
    view.attach(std::make_unique<NoteAutosave>(current, view.settings(), service, view.clock()));
    return service;
}

} // namespace

void installMainRoute(RouteTable& routes, MainRouteSetup setup)
{
    routes.add(QStringLiteral("/"), [setup](WindowView& view) -> QWidget* {
        NotesService& notes = notesOf(view, setup.network);
        // The layout holds the settings dialog; the sidebar opens it (avatar "profile", gear "basic").
        auto dialog = std::make_shared<QPointer<SettingsDialog>>();
        MainLayoutServices services {
            view.settings(),
            notes,
            view.service<CurrentNote>(),
            [dialog](const QString& page) {
                if (*dialog) {
                    (*dialog)->open(page);
                }
            },
            [setup, &view] {
                // The list has already made the chosen note current.
                if (setup.prompter) {
                    setup.prompter->openFromNoteList(view.window(), [] {});
                }
            },
            {},
        };
        auto* layout = new MainLayout(std::move(services));
        *dialog = installSettingsDialog(
            view, layout, { .prompter = setup.prompter, .extraPages = setup.settingsPages });
        layout->setColorScheme(view.colorScheme());
        QObject::connect(&view, &WindowView::colorSchemeChanged, layout, &MainLayout::setColorScheme);
        return layout;
    });
}

} // namespace kavro
