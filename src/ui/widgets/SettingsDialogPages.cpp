/*
 * Builds the dialog's name-to-factory map and places the dialog over a layout. Each factory keeps
 * only a pointer to the view and builds its page from the view's settings and clock when the
 * dialog asks for it. Pages handed in through the setup are wrapped to the dialog's factory
 * signature and take the place of a built-in page of the same name. The profile and debug pages
 * send their restart requests through restartWhenSaved, which waits for the notes session's saves
 * when the view has one.
 */
#include "ui/widgets/SettingsDialogPages.h"

#include "account/widgets/PersonalCenterPage.h"
#include "host/widgets/WindowView.h"
#include "notes/widgets/NotesSession.h"
#include "prompter/widgets/ShortcutSettingsPage.h"
#include "ui/widgets/BasicSettingsPage.h"
#include "ui/widgets/DebugSettingsPage.h"

namespace kavro {

namespace {
// A restart asked for from a page (sign-out, environment switch) waits for the view's saves first, as
// closing the window does, so nothing is cut off with the view.
void restartWhenSaved(WindowView& view, const QString& route)
{
    if (NotesSession* notes = view.find<NotesSession>()) {
        // The callback runs after the save finishes, so it keeps a copy of the view pointer and
        // the route rather than the reference parameter.
        WindowView* v = &view;
        notes->saveBeforeClose().whenSaved([v, route] { v->restart(route); });
        return;
    }
    view.restart(route);
}
} // namespace

SettingsDialog::PageFactories settingsDialogPages(WindowView& view, const SettingsDialogSetup& setup)
{
    WindowView* v = &view;
    PrompterWindow* prompter = setup.prompter;
    SettingsDialog::PageFactories pages {
        { QStringLiteral("profile"),
            [v](QWidget* parent) {
                return new PersonalCenterPage(
                    v->settings(), [v](const QString& route) { restartWhenSaved(*v, route); }, parent);
            } },
        { QStringLiteral("basic"),
            [v, prompter](QWidget* parent) {
                return new BasicSettingsPage(v->settings(), v->clock(), prompter, parent);
            } },
        { QStringLiteral("hotkeys"),
            [v](QWidget* parent) { return new ShortcutSettingsPage(v->settings(), parent); } },
        { QStringLiteral("debug"),
            [v](QWidget* parent) {
                // The debug page restarts on the view's current route, read when the restart is
                // asked for.
                return new DebugSettingsPage(
                    v->settings(), [v] { restartWhenSaved(*v, v->route()); }, parent);
            } },
    };
    // An empty factory is skipped, so a built-in page of that name keeps its own factory.
    for (const auto& [name, factory] : setup.extraPages) {
        if (factory) {
            pages[name] = [v, factory](QWidget* parent) { return factory(*v, parent); };
        }
    }
    return pages;
}

SettingsDialog* installSettingsDialog(WindowView& view, QWidget* layout, const SettingsDialogSetup& setup)
{
    auto* dialog
        = new SettingsDialog(view.settings(), view.clock(), settingsDialogPages(view, setup), layout);
    // The current scheme is applied before connecting, so the dialog matches the view from the
    // start; the connection ends when the dialog is deleted.
    dialog->setColorScheme(view.colorScheme());
    QObject::connect(&view, &WindowView::colorSchemeChanged, dialog, &SettingsDialog::setColorScheme);
    return dialog;
}

} // namespace kavro
