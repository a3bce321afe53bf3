#include "gui/wMessage.h"
#include "gui/ScreenFit.h"

#include "gui/App.h"
#include "core/texts/AppTexts.h"
#include "gui/Pictures.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// The window for a text that fits, and the text's place in it.
constexpr int kWidth = 445;
constexpr int kTextLeft = 107, kTextTop = 24, kTextWidth = 318, kTextHeight = 87;
// Right of the text to the window's edge; below the text to the buttons; the
// buttons and the space under them.
constexpr int kRightMargin = 20, kAboveButtons = 19, kButtonsAndBelow = 40;

bool wholeSelected(const QLabel *label)
{
    return label->hasSelectedText() && label->selectionStart() == 0
        && label->selectedText().size() == label->text().size();
}

} // namespace

wMessage::wMessage() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                             | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("wMessage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Datelens Pro"));
    setFixedSize(kWidth, kTextTop + kTextHeight + kAboveButtons + kButtonsAndBelow);

    m_canvas1 = new QLabel(this);
    m_canvas1->setObjectName(QStringLiteral("Canvas1"));
    m_canvas1->setGeometry(20, 24, 64, 64);
    m_canvas1->setPixmap(Pictures::iconklein());
    m_canvas1->setScaledContents(true);
    // Takes no clicks and no focus; left enabled so the picture is not drawn greyed.
    m_canvas1->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_canvas1->setFocusPolicy(Qt::NoFocus);

    // The text lies in an area that scrolls only when even the largest window
    // the screen allows cannot show it whole; it looks like a plain label.
    m_textArea = new QScrollArea(this);
    m_textArea->setObjectName(QStringLiteral("StaticText1Area"));
    m_textArea->setFrameShape(QFrame::NoFrame);
    m_textArea->setWidgetResizable(true);
    m_textArea->setFocusPolicy(Qt::NoFocus);
    m_textArea->viewport()->setAutoFillBackground(false);
    m_textArea->setGeometry(kTextLeft, kTextTop, kTextWidth, kTextHeight);
    m_staticText1 = new QLabel;
    m_staticText1->setObjectName(QStringLiteral("StaticText1"));
    m_staticText1->setTextFormat(Qt::PlainText); // a message is never markup
    m_staticText1->setWordWrap(true);
    m_staticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_staticText1->setAutoFillBackground(false);
    // Selectable with the mouse (Ctrl+A takes it all), so that a file name,
    // a host key's line or an error can be copied; Tab still goes from button
    // to button.
    m_staticText1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_staticText1->installEventFilter(this);
    m_textArea->setWidget(m_staticText1);

    m_pushButton1 = new QPushButton(QStringLiteral("OK"), this);
    m_pushButton1->setObjectName(QStringLiteral("PushButton1"));
    m_pushButton1->setGeometry(345, 130, 80, 20);
    m_pushButton1->setDefault(true);
    connect(m_pushButton1, &QPushButton::clicked, this, &wMessage::PushButton1_Action);

    m_pushButton2 = new QPushButton(AppTexts::ltCancel(), this);
    m_pushButton2->setObjectName(QStringLiteral("PushButton2"));
    m_pushButton2->setGeometry(243, 130, 90, 20);
    // Return presses the button that has the focus: a user who went to Cancel
    // with Tab must not answer OK to a question that trusts or sends something.
    m_pushButton2->setAutoDefault(true);
    m_pushButton2->setVisible(false);
    m_pushButton2->setEnabled(false);
    connect(m_pushButton2, &QPushButton::clicked, this, &wMessage::PushButton2_Action);

    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("Detail"));
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(false);
    m_detail->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_detail->setVisible(false);
    m_detail->installEventFilter(this);

    setTabOrder(m_pushButton1, m_pushButton2);
    m_pushButton1->setFocus();
}

void wMessage::setMessage(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(13), QChar(10));
    m_staticText1->setText(shown);
    fitToText();
}

void wMessage::setDetail(const QString &detail)
{
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
    fitToText();
}

QString wMessage::wholeText() const
{
    return m_detail->text().isEmpty() ? m_staticText1->text() : m_staticText1->text() + u'\n' + m_detail->text();
}

void wMessage::fitToText()
{
    // The largest window that leaves some of the screen around it, and never
    // more than the screen holds with the window's frame.
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize avail = s ? s->availableGeometry().size() : QSize(1024, 768);
    const QSize room = screenfit::room(this);
    const int maxWidth = std::min(std::max(kWidth, avail.width() * 9 / 10), room.width());
    const int maxHeight = std::min(std::max(kTextTop + kTextHeight + kAboveButtons + kButtonsAndBelow, avail.height() * 9 / 10),
                                   room.height());
    const int maxTextWidth = maxWidth - kTextLeft - kRightMargin;

    // Wide enough for the longest word (a file's path breaks nowhere) and for
    // the detail's line.
    const QFontMetrics fm(m_staticText1->font());
    static const QRegularExpression space(QStringLiteral("\\s+"));
    int longestWord = 0;
    for (const QString &word : m_staticText1->text().split(space, Qt::SkipEmptyParts))
        longestWord = std::max(longestWord, fm.horizontalAdvance(word) + 2);
    int detailWidth = 0, detailHeight = 0;
    if (!m_detail->text().isEmpty()) {
        const QFontMetrics dm(m_detail->font());
        detailWidth = dm.horizontalAdvance(m_detail->text()) + 8;
        detailHeight = dm.height() + 6;
    }
    int textWidth = std::min(std::max({kTextWidth, longestWord, detailWidth}), maxTextWidth);
    const int belowText = (detailHeight ? 5 + detailHeight + 14 : kAboveButtons) + kButtonsAndBelow;
    const int maxTextHeight = maxHeight - kTextTop - belowText;
    int textHeight = m_staticText1->heightForWidth(textWidth);
    if (textHeight > maxTextHeight) {
        // Taller than the screen allows: as wide as it allows, then it scrolls.
        textWidth = maxTextWidth;
        textHeight = m_staticText1->heightForWidth(textWidth);
    }
    // A word wider than any window scrolls sideways rather than being cut.
    m_staticText1->setMinimumWidth(longestWord > textWidth ? longestWord : 0);
    // Room for the scroll bars the text needs, beside and below it.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (longestWord > textWidth)
        textHeight += bar;
    if (textHeight > maxTextHeight)
        textWidth = std::min(textWidth + bar, maxTextWidth);
    textHeight = std::clamp(textHeight, kTextHeight, std::max(kTextHeight, maxTextHeight));
    m_textArea->setGeometry(kTextLeft, kTextTop, textWidth, textHeight);

    int buttonsTop = kTextTop + textHeight + kAboveButtons;
    if (detailHeight) {
        m_detail->setGeometry(kTextLeft, kTextTop + textHeight + 5, std::min(detailWidth, textWidth), detailHeight);
        buttonsTop = m_detail->geometry().bottom() + 1 + 14;
    }
    // The buttons as large as their captions need under a larger desktop font.
    m_pushButton1->resize(80, 20);
    m_pushButton2->resize(90, 20);
    const QSizeF grow1 = screenfit::textGrowthOf(m_pushButton1), grow2 = screenfit::textGrowthOf(m_pushButton2);
    const int buttonHeight = int(std::ceil(20 * std::max(grow1.height(), grow2.height())));
    m_pushButton1->resize(int(std::ceil(80 * grow1.width())), buttonHeight);
    m_pushButton2->resize(int(std::ceil(90 * grow2.width())), buttonHeight);
    const int buttons = m_pushButton1->width() + 12 + m_pushButton2->width();
    const int width = std::max(kTextLeft + textWidth, buttons + kRightMargin) + kRightMargin;
    m_pushButton1->move(width - kRightMargin - m_pushButton1->width(), buttonsTop);
    m_pushButton2->move(m_pushButton1->x() - 12 - m_pushButton2->width(), buttonsTop);
    setFixedSize(width, buttonsTop + buttonHeight + kButtonsAndBelow - 20);
}

bool wMessage::selectOrCopy(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        m_staticText1->setSelection(0, int(m_staticText1->text().size()));
        if (!m_detail->text().isEmpty())
            m_detail->setSelection(0, int(m_detail->text().size()));
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        // All of the message selected: the whole text, detail included.
        // Otherwise the part the user selected in one of the two.
        QString text;
        if (wholeSelected(m_staticText1))
            text = wholeText();
        else if (m_staticText1->hasSelectedText())
            text = m_staticText1->selectedText();
        else if (m_detail->hasSelectedText())
            text = m_detail->selectedText();
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text.replace(QChar::ParagraphSeparator, u'\n'));
        return true;
    }
    return false;
}

bool wMessage::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_staticText1 || watched == m_detail) && event->type() == QEvent::KeyPress
        && selectOrCopy(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void wMessage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape answers a question with Cancel; a plain message has nothing
        // to refuse and stays until it is read.
        if (m_pushButton2->isVisible() && m_pushButton2->isEnabled())
            m_pushButton2->click();
        event->accept();
        return;
    }
    if (selectOrCopy(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void wMessage::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    screenfit::keepOnScreen(this);
}

int wMessage::exec()
{
    // A window closed by its close box must not count as an earlier OK.
    m_answer = 0;
    return QDialog::exec();
}

void wMessage::PushButton1_Action()
{
    m_answer = 1;
    close();
}

void wMessage::PushButton2_Action()
{
    m_answer = 0;
    close();
}
