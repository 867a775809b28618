#pragma once
// Everything one window holds "per view": its settings values (its own SettingsStore), its toasts,
// its route history and current screen, its palette, and the services attached to it by the
// composition root. Restarting a view (restart()) destroys all of it and builds a fresh view, which
// reads every setting again; the settings database itself survives.
#include "host/Palette.h"
#include "host/RouteHistory.h"
#include "host/ToastQueue.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace kavro {

class Clock;
class InterfaceRoot;
class SettingsStore;
class ToastHost;

class WindowView : public QWidget {
    Q_OBJECT
public:
    // `transparentWindow`: the window shows through where screens draw nothing (no background fill).
    WindowView(InterfaceRoot& root, QString windowLabel, const QString& route, bool transparentWindow = false,
        QWidget* parent = nullptr);
    ~WindowView() override;

    const QString& windowLabel() const { return m_windowLabel; }
    InterfaceRoot& root() const { return m_root; }
    SettingsStore& settings() const { return *m_settings; }
    Clock& clock() const;

    // Routes. Navigation builds the route's screen afresh; the previous screen is destroyed once
    // control returns to the event loop (so a screen may navigate from inside its own handlers).
    QString route() const { return m_history.current(); }
    // The route this view was built at: where the window belongs when a detour (the login screen)
    // ends.
    const QString& openingRoute() const { return m_openingRoute; }
    bool canGoBack() const { return m_history.canGoBack(); }
    void navigate(const QString& route);
    void replace(const QString& route);
    bool back();
    QWidget* screen() const { return m_screen; }

    // Destroys this view (screens, services, settings values, toasts) and builds a fresh one at
    // `route`, after control returns to the event loop. Handled by the window holding the view.
    void restart(const QString& route);

    void showToast(const QString& text, ToastStyle style);
    ToastQueue& toasts() const { return *m_toasts; }

    ColorScheme colorScheme() const { return m_scheme; }

    // Per-view services, one per type, destroyed with the view in reverse order of attachment (after
    // its screens, before its settings store).
    template <typename T> T& attach(std::unique_ptr<T> service)
    {
        T& ref = *service;
        m_services.push_back(std::make_unique<Holder<T>>(std::move(service)));
        return ref;
    }
    template <typename T> T* find() const
    {
        for (auto it = m_services.rbegin(); it != m_services.rend(); ++it) {
            if ((*it)->type() == typeid(T)) {
                return static_cast<T*>((*it)->get());
            }
        }
        return nullptr;
    }
    template <typename T> T& service() const
    {
        T* found = find<T>();
        Q_ASSERT_X(found, "WindowView::service", "service not attached");
        return *found;
    }

signals:
    void routeChanged(const QString& route);
    void colorSchemeChanged(kavro::ColorScheme scheme);
    void restartRequested(const QString& route);

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
        virtual std::type_index type() const = 0;
        virtual void* get() = 0;
    };
    template <typename T> struct Holder final : HolderBase {
        explicit Holder(std::unique_ptr<T> p)
            : service(std::move(p))
        {
        }
        std::type_index type() const override { return typeid(T); }
        void* get() override { return service.get(); }
        std::unique_ptr<T> service;
    };

    void showCurrentRoute();
    void updatePalette();

    InterfaceRoot& m_root;
    const QString m_windowLabel;
    const QString m_openingRoute;
    const bool m_transparentWindow;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ToastQueue> m_toasts;
    std::vector<std::unique_ptr<HolderBase>> m_services;
    RouteHistory m_history;
    QPointer<QWidget> m_screen;
    ToastHost* m_toastHost = nullptr;
    ColorScheme m_scheme = ColorScheme::Light;
    bool m_alwaysDark = false;
};

} // namespace kavro
