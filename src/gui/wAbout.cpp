/*
 * Builds a fixed-size box from hand-placed controls and decides by hand what each press or key
 * does. The constructor creates the controls, calls Event_Open for the text that depends on the
 * version and the date, and only then lets the box grow. A mouse press that no child takes climbs
 * to mousePressEvent and closes the box, so eventFilter has to catch presses on the link first.
 * Closing also deletes the object, so a pointer to the box or its controls must not be used
 * afterwards.
 */
#include "gui/wAbout.h"
#include "gui/ScreenFit.h"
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

    m_pushButton1 = new QPushButton(AppTexts::ltClose(), this);
    m_pushButton1->setObjectName(QStringLiteral("PushButton1"));
    m_pushButton1->setGeometry(504, kHeight - 42, 90, 20);
    // QDialog makes its push buttons auto-default, and Return would then press this one. With both
    // flags off, Return passes on to keyPressEvent, which swallows it.
    m_pushButton1->setAutoDefault(false);
    m_pushButton1->setDefault(false);
    connect(m_pushButton1, &QPushButton::clicked, this, &QWidget::close);

    m_placard1 = new QFrame(this);
    m_placard1->setObjectName(QStringLiteral("Placard1"));
    m_placard1->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_placard1->setGeometry(20, 21, 415, 362);

    const QColor grey(63, 63, 63);
    // The two labels on the panel: window positions less the panel's.
    m_staticText1 = new QLabel(AppTexts::ltAboutText(), m_placard1);
    m_staticText1->setObjectName(QStringLiteral("StaticText1"));
    m_staticText1->setTextFormat(Qt::PlainText);
    m_staticText1->setWordWrap(true);
    m_staticText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A child's position counts from the panel's corner: 38, 146 in the window becomes 18, 125
    // here.
    m_staticText1->setGeometry(38 - 20, 146 - 21, 377, 218);
    setTextColour(m_staticText1, grey);

    m_label1 = new QLabel(m_placard1);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setWordWrap(true);
    m_label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_label1->setGeometry(40 - 20, 41 - 21, 375, 93);
    setTextColour(m_label1, grey);

    m_staticText2 = new QLabel(AppTexts::ltWebPage(), this);
    m_staticText2->setObjectName(QStringLiteral("StaticText2"));
    m_staticText2->setTextFormat(Qt::PlainText);
    m_staticText2->setWordWrap(false);
    m_staticText2->setAlignment(Qt::AlignCenter);
    m_staticText2->setGeometry(457, 166, 130, 42);
    m_staticText2->setCursor(Qt::PointingHandCursor);
    QFont linkFont = m_staticText2->font();
    linkFont.setUnderline(true);
    m_staticText2->setFont(linkFont);
    setTextColour(m_staticText2, QColor(0, 0, 255));
    // A QLabel has no clicked signal, so the dialog watches the label's events itself.
    m_staticText2->installEventFilter(this);

    m_canvas1 = new QLabel(this);
    m_canvas1->setObjectName(QStringLiteral("Canvas1"));
    m_canvas1->setGeometry(457, 20, 128, 128);
    m_canvas1->setPixmap(Pictures::icon());
    m_canvas1->setScaledContents(true);
    m_canvas1->setFocusPolicy(Qt::NoFocus);
    // Presses go through the picture to the dialog, so one here closes the box as the background
    // does.
    m_canvas1->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Has to come before the growing below: Label1 has no text until this call.
    Event_Open();

    // A larger desktop font: the box and its controls grow as much as the
    // longest text needs.
    screenfit::growWithTexts(this, QSize(kWidth, kHeight));
}

void wAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    screenfit::fitDialog(this);
}

void wAbout::Event_Open()
{
    const int year = QDate::currentDate().year();
    // The arg calls bind tighter than +, so they fill only the last piece. With the clock in 2031
    // the owner line starts with 2015-2031.
    m_label1->setText(QStringLiteral("Datelens Pro v") + QStringLiteral(DATELENS_VERSION) + u'\n' + u'\n'
                     + QStringLiteral("%1-%2 %3").arg(ownerFirstYear).arg(year).arg(QLatin1String(ownerName)));
    // Overrides the blue set in the constructor, so the link label must already exist.
    if (darkAppearance())
        setTextColour(m_staticText2, QColor(0, 178, 238));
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
    // Passed on to QDialog, Escape would reject and so close the box.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A press on the link opens the web page and leaves the box open.
bool wAbout::eventFilter(QObject *watched, QEvent *event)
{
    // True is returned even without an App: a QLabel ignores the press, which would then climb to
    // the dialog and close it.
    if (watched == m_staticText2 && event->type() == QEvent::MouseButtonPress) {
        if (App *app = App::instance())
            app->openWebPage();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
