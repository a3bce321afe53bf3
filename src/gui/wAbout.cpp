#include "gui/wAbout.h"
#include "gui/TextColour.h"

#include "gui/App.h"
#include "core/texts/AppTexts.h"
#include "gui/Pictures.h"

#include <QApplication>
#include <QDate>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>

namespace {

constexpr int kWidth = 614;
constexpr int kHeight = 419;


} // namespace

wAbout::wAbout() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("wAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(kWidth, kHeight);

    pushButton1_ = new QPushButton(AppTexts::ltClose(), this);
    pushButton1_->setObjectName(QStringLiteral("PushButton1"));
    pushButton1_->setGeometry(504, kHeight - 42, 90, 20);
    pushButton1_->setAutoDefault(false);
    pushButton1_->setDefault(false);
    connect(pushButton1_, &QPushButton::clicked, this, &QWidget::close);

    placard1_ = new QFrame(this);
    placard1_->setObjectName(QStringLiteral("Placard1"));
    placard1_->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    placard1_->setGeometry(20, 21, 415, 362);

    const QColor grey(63, 63, 63);
    // The two labels on the panel: window positions less the panel's.
    staticText1_ = new QLabel(AppTexts::ltAboutText(), placard1_);
    staticText1_->setObjectName(QStringLiteral("StaticText1"));
    staticText1_->setTextFormat(Qt::PlainText);
    staticText1_->setWordWrap(true);
    staticText1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    staticText1_->setGeometry(38 - 20, 146 - 21, 377, 218);
    setTextColour(staticText1_, grey);

    label1_ = new QLabel(placard1_);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setTextFormat(Qt::PlainText);
    label1_->setWordWrap(true);
    label1_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label1_->setGeometry(40 - 20, 41 - 21, 375, 93);
    setTextColour(label1_, grey);

    staticText2_ = new QLabel(AppTexts::ltWebPage(), this);
    staticText2_->setObjectName(QStringLiteral("StaticText2"));
    staticText2_->setTextFormat(Qt::PlainText);
    staticText2_->setWordWrap(false);
    staticText2_->setAlignment(Qt::AlignCenter);
    staticText2_->setGeometry(457, 166, 130, 42);
    staticText2_->setCursor(Qt::PointingHandCursor);
    QFont linkFont = staticText2_->font();
    linkFont.setUnderline(true);
    staticText2_->setFont(linkFont);
    setTextColour(staticText2_, QColor(0, 0, 255));
    staticText2_->installEventFilter(this);

    canvas1_ = new QLabel(this);
    canvas1_->setObjectName(QStringLiteral("Canvas1"));
    canvas1_->setGeometry(457, 20, 128, 128);
    canvas1_->setPixmap(Pictures::icon());
    canvas1_->setScaledContents(true);
    canvas1_->setFocusPolicy(Qt::NoFocus);
    canvas1_->setAttribute(Qt::WA_TransparentForMouseEvents);

    Event_Open();
}

void wAbout::Event_Open()
{
    const int year = QDate::currentDate().year();
    label1_->setText(QStringLiteral("Datelens Pro v") + QStringLiteral(DATELENS_VERSION) + u'\n' + u'\n'
                     + QStringLiteral("%1-%2 %3").arg(ownerFirstYear).arg(year).arg(QLatin1String(ownerName)));
    if (darkAppearance())
        setTextColour(staticText2_, QColor(0, 178, 238));
}

// A press on the background closes the box.
void wAbout::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    close();
}

// Neither Return nor Escape presses a button.
void wAbout::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A press on the link opens the web page and leaves the box open.
bool wAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == staticText2_ && event->type() == QEvent::MouseButtonPress) {
        if (App *app = App::instance())
            app->openWebPage();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
