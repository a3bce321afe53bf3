#include "gui/wMessage.h"

#include "gui/App.h"
#include "gui/Pictures.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

static QPointer<wMessage> s_message;

wMessage *wMessage::instance()
{
    if (!s_message)
        s_message = new wMessage;
    return s_message;
}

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
    pushButton2_->setAutoDefault(false);
    pushButton2_->setVisible(false);
    pushButton2_->setEnabled(false);
    connect(pushButton2_, &QPushButton::clicked, this, &wMessage::PushButton2_Action);

    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("Detail"));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(false);
    detail_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    detail_->setVisible(false);

    setTabOrder(pushButton1_, pushButton2_);
    pushButton1_->setFocus();
}

void wMessage::setMessage(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(13), QChar(10));
    staticText1_->setText(shown);
}

void wMessage::setDetail(const QString &detail)
{
    int width = 445, buttonsTop = 130;
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    if (!detail.isEmpty()) {
        const QFontMetrics fm(detail_->font());
        const int textWidth = std::max(318, fm.horizontalAdvance(detail) + 8);
        detail_->setGeometry(107, 116, textWidth, fm.height() + 6);
        width = std::max(width, 107 + textWidth + 20);
        buttonsTop = 116 + detail_->height() + 14;
    }
    pushButton1_->move(width - 100, buttonsTop);
    pushButton2_->move(width - 202, buttonsTop);
    setFixedSize(width, buttonsTop + 40);
}

void wMessage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int wMessage::exec()
{
    // A window closed by its close box must not count as an earlier OK.
    answer_ = 0;
    return QDialog::exec();
}

void wMessage::PushButton1_Action()
{
    answer_ = 1;
    close();
}

void wMessage::PushButton2_Action()
{
    answer_ = 0;
    close();
}
