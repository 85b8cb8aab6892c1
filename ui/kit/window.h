#pragma once

#include <QCloseEvent>
#include <QPointer>
#include <QTimer>

#include <functional>

// The lifecycle every window of the program follows: created hidden on first
// use, at most one at a time, keeping its state while hidden, and destroyed
// when closed, so that a later use builds it anew from its initial layout.

// Base for the program's windows: closing one (close box, close()) destroys it.
template <class Base>
class Window : public Base
{
public:
    using Base::Base;
    // True from the moment the window was closed until it is deleted.
    bool isClosed() const { return m_closed; }

protected:
    // A window manager that ignores the boxes a window asks for (openbox
    // offers minimise and maximise on every window) cannot take it where its
    // boxes do not lead: a window without a maximise box is restored from a
    // maximise, and a modal window, which has no minimise box, comes back
    // from a minimise, so that the window it blocks is never left dead.
    void changeEvent(QEvent *e) override
    {
        Base::changeEvent(e);
        if (e->type() != QEvent::WindowStateChange)
            return;
        const Qt::WindowStates state = this->windowState();
        const bool refusedMax = (state & Qt::WindowMaximized) && !(this->windowFlags() & Qt::WindowMaximizeButtonHint);
        const bool refusedMin = (state & Qt::WindowMinimized) && this->isModal();
        if (refusedMax || refusedMin) {
            QTimer::singleShot(0, this, [this] {
                const Qt::WindowStates now = this->windowState();
                if (!this->isVisible() || !(now & (Qt::WindowMinimized | Qt::WindowMaximized)))
                    return;
                Qt::WindowStates keep = now;
                if (this->isModal())
                    keep &= ~Qt::WindowMinimized;
                if (!(this->windowFlags() & Qt::WindowMaximizeButtonHint))
                    keep &= ~Qt::WindowMaximized;
                if (keep != now) {
                    this->setWindowState(keep);
                    if (!(keep & Qt::WindowMinimized))
                        this->activateWindow();
                }
            });
        }
    }

    void closeEvent(QCloseEvent *e) override
    {
        Base::closeEvent(e);
        if (e->isAccepted() && !m_closed) {
            m_closed = true;
            this->hide();
            this->deleteLater();
        }
    }

private:
    bool m_closed = false;
};

// The one instance of window T: get() creates it, hidden, on first use and
// again after it was closed.
template <class T>
class WindowSlot
{
public:
    T *get()
    {
        if (!exists()) {
            m_window = new T();
            if (m_created)
                m_created(m_window.data());
        }
        return m_window.data();
    }
    bool exists() const { return m_window && !m_window->isClosed(); }
    // The window, or nullptr when it does not exist.
    T *ifExists() const { return exists() ? m_window.data() : nullptr; }
    // Closes (destroys) the window if it exists.
    void close()
    {
        if (T *w = ifExists())
            w->close();
    }

    // Calls f with every window this slot creates from now on.
    void onCreated(std::function<void(T *)> f) { m_created = std::move(f); }

private:
    QPointer<T> m_window;
    std::function<void(T *)> m_created;
};
