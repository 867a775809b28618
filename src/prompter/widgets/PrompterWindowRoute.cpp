// The prompter view as the screen of "/notes/detail" (kept apart from PrompterWindow.cpp so that the
// window's own code does not need the view).
#include "host/widgets/WindowView.h"
#include "prompter/widgets/PrompterView.h"
#include "prompter/widgets/PrompterWindow.h"

namespace kavro {

RouteTable::Factory PrompterWindow::viewFactory()
{
    return [this](WindowView& view) -> QWidget* {
        auto* screen = new PrompterView(view.settings(), view.clock());
        if (view.windowLabel() == QLatin1String(kLabel)) {
            // The text starts below a notice across the top of the window, not under it.
            screen->setTopInset(topInset());
            connect(this, &PrompterWindow::topInsetChanged, screen, &PrompterView::setTopInset);
        }
        // The shortcuts object is a child of the view: the actions never outlive it.
        PrompterActions actions;
        actions.togglePlay = [screen] { screen->togglePlay(); };
        actions.reset = [screen] { screen->reset(); };
        actions.forward = [screen] { screen->forward(); };
        actions.backward = [screen] { screen->backward(); };
        actions.faster = [screen] { screen->faster(); };
        actions.slower = [screen] { screen->slower(); };
        const std::function<void()> closeWindow = attachScreen(view, screen, std::move(actions));
        connect(screen, &PrompterView::closeRequested, screen, closeWindow);
        return screen;
    };
}

} // namespace kavro
