/*
 * Keeps at most one message window at a time: instance() builds it on demand, setMessage() fills
 * in the text, and each button stores its answer in the App object's msgOK before closing. Closing
 * also deletes the window, and the QPointer then turns null by itself, so the next instance()
 * builds a fresh one.
 */
#include "app/wMessage.h"

#include "app/App.h"
#include "app/Pictures.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

static QPointer<wMessage> s_message;

wMessage *wMessage::instance()
{
    if (!s_message)
        s_message = new wMessage;
    return s_message;
}

// Null when no window exists, so a caller can look for one without creating it.
wMessage *wMessage::existing() { return s_message; }

wMessage::wMessage() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                             | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("wMessage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Datelens Pro"));
    setFixedSize(445, 170);

    canvas1_ = new QLabel(this);
    canvas1_->setObjectName(QStringLiteral("Canvas1"));
    canvas1_->setGeometry(20, 24, 64, 64);
    canvas1_->setPixmap(Pictures::iconklein());
    canvas1_->setScaledContents(true);
    // Takes no clicks and no focus; left enabled so the picture is not drawn greyed.
    canvas1_->setAttribute(Qt::WA_TransparentForMouseEvents);
    canvas1_->setFocusPolicy(Qt::NoFocus);

    staticText1_ = new QLabel(this);
    staticText1_->setObjectName(QStringLiteral("StaticText1"));
    staticText1_->setGeometry(107, 24, 318, 87);
    staticText1_->setTextFormat(Qt::PlainText); // a message is never markup
    staticText1_->setWordWrap(true);
    staticText1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    staticText1_->setTextInteractionFlags(Qt::NoTextInteraction);

    pushButton1_ = new QPushButton(QStringLiteral("OK"), this);
    pushButton1_->setObjectName(QStringLiteral("PushButton1"));
    pushButton1_->setGeometry(345, 130, 80, 20);
    pushButton1_->setDefault(true);
    connect(pushButton1_, &QPushButton::clicked, this, &wMessage::PushButton1_Action);

    pushButton2_ = new QPushButton(App::ltCancel(), this);
    pushButton2_->setObjectName(QStringLiteral("PushButton2"));
    pushButton2_->setGeometry(243, 130, 90, 20);
    // An auto-default button becomes the default once it has focus; switched off, OK stays the
    // dialog's default.
    pushButton2_->setAutoDefault(false);
    // Hidden and disabled from the start, so a new window offers OK alone.
    pushButton2_->setVisible(false);
    pushButton2_->setEnabled(false);
    connect(pushButton2_, &QPushButton::clicked, this, &wMessage::PushButton2_Action);

    setTabOrder(pushButton1_, pushButton2_);
    pushButton1_->setFocus();
}

void wMessage::setMessage(const QString &text)
{
    QString shown = text;
    // Pairs go first: "a\r\nb\rc" becomes "a\nb\nc". Replacing single carriage returns first would
    // turn each pair into two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(13), QChar(10));
    staticText1_->setText(shown);
}

void wMessage::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject and close on Escape without either button's handler setting msgOK, so
    // the key is swallowed here.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void wMessage::PushButton1_Action()
{
    // The answer is stored before close(), so it is in place once the window has gone; without an
    // App object the window just closes.
    if (App *app = App::instance())
        app->msgOK = 1;
    close();
}

void wMessage::PushButton2_Action()
{
    if (App *app = App::instance())
        app->msgOK = 0;
    close();
}
