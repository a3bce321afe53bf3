#pragma once
// The program's message window, read and answered as a user does: each time
// one is shown, its text is kept (a detail on a line of its own below it) and,
// where it waits for an answer, a button is pressed. The press comes from the
// event loop the window's own wait runs, so the program takes the answer the
// way it takes a user's.

#include "gui/wMessage.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>

class MessageReader : public QObject {
public:
    /// Keeps each message in `messages` and, when given, how it was shown in
    /// `modes`: "C" where Cancel was offered, "P" where the window did not
    /// wait, "" otherwise.
    explicit MessageReader(QStringList &messages, QStringList *modes = nullptr) : messages_(messages), modes_(modes)
    {
        qApp->installEventFilter(this);
    }
    ~MessageReader() override { qApp->removeEventFilter(this); }
    MessageReader(const MessageReader &) = delete;
    MessageReader &operator=(const MessageReader &) = delete;

    /// The button pressed on a window that waits: 1 OK, 0 Cancel (the close
    /// box where there is no Cancel).
    int answer = 1;
    /// When not empty, a window that waits is answered from the keyboard in
    /// place of `answer`: these keys, each to the control that has the focus.
    QList<Qt::Key> keys;
    /// Runs as a message shows, before it is answered.
    std::function<void(const QString &message)> onShown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *w = qobject_cast<wMessage *>(watched))
                shown(w);
        return false;
    }

private:
    void shown(wMessage *w)
    {
        QString text = w->StaticText1()->text();
        if (!w->Detail()->text().isEmpty())
            text += u'\n' + w->Detail()->text();
        const bool question = !w->PushButton2()->isHidden();
        messages_ << text;
        if (modes_)
            *modes_ << (!w->isModal() ? QStringLiteral("P") : question ? QStringLiteral("C") : QString());
        if (onShown)
            onShown(text);
        if (!w->isModal())
            return;
        const QPointer<wMessage> window(w);
        const int press = answer;
        const QList<Qt::Key> typed = keys;
        QTimer::singleShot(0, w, [window, press, question, typed] {
            if (!window || !window->isVisible())
                return;
            if (!typed.isEmpty()) {
                window->activateWindow();
                for (Qt::Key key : typed) {
                    if (!window || !window->isVisible())
                        return;
                    QWidget *focus = window->focusWidget() ? window->focusWidget() : window.data();
                    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
                    QApplication::sendEvent(focus, &down);
                    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
                    if (focus == window->focusWidget())
                        QApplication::sendEvent(focus, &up);
                }
                if (window && window->isVisible())
                    window->close(); // the keys did not answer: the test sees no answer
                return;
            }
            if (press == 1)
                window->PushButton1()->click();
            else if (question)
                window->PushButton2()->click();
            else
                window->close();
        });
    }

    QStringList &messages_;
    QStringList *modes_;
};
