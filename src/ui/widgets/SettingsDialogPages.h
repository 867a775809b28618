#pragma once
// Assembles the settings dialog of a main-window view: its own pages ("profile" the personal center,
// "basic", "hotkeys", "debug") plus the pages the composition root hands in by name (the About page),
// and places the dialog over the main layout, following the view's colour scheme.
#include "ui/widgets/SettingsDialog.h"

#include <functional>
#include <map>

namespace kavro {

class PrompterWindow;
class WindowView;

// A page built for a view, as the composition root supplies it.
using ViewPageFactory = std::function<QWidget*(WindowView& view, QWidget* parent)>;
using ViewPageFactories = std::map<QString, ViewPageFactory>;

struct SettingsDialogSetup {
    PrompterWindow* prompter = nullptr; // for the preview button; may be null
    ViewPageFactories extraPages; // by page name, e.g. "about"; replaces a built-in page
};

SettingsDialog::PageFactories settingsDialogPages(WindowView& view, const SettingsDialogSetup& setup);
// The dialog of `view`, covering `layout` and deleted with it.
SettingsDialog* installSettingsDialog(WindowView& view, QWidget* layout, const SettingsDialogSetup& setup);

} // namespace kavro
