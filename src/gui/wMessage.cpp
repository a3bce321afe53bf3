#include "gui/wMessage.h"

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

    canvas1_ = new QLabel(this);
    canvas1_->setObjectName(QStringLiteral("Canvas1"));
    canvas1_->setGeometry(20, 24, 64, 64);
    canvas1_->setPixmap(Pictures::iconklein());
    canvas1_->setScaledContents(true);
    // Takes no clicks and no focus; left enabled so the picture is not drawn greyed.
    canvas1_->setAttribute(Qt::WA_TransparentForMouseEvents);
    canvas1_->setFocusPolicy(Qt::NoFocus);

    // The text lies in an area that scrolls only when even the largest window
    // the screen allows cannot show it whole; it looks like a plain label.
    textArea_ = new QScrollArea(this);
    textArea_->setObjectName(QStringLiteral("StaticText1Area"));
    textArea_->setFrameShape(QFrame::NoFrame);
    textArea_->setWidgetResizable(true);
    textArea_->setFocusPolicy(Qt::NoFocus);
    textArea_->viewport()->setAutoFillBackground(false);
    textArea_->setGeometry(kTextLeft, kTextTop, kTextWidth, kTextHeight);
    staticText1_ = new QLabel;
    staticText1_->setObjectName(QStringLiteral("StaticText1"));
    staticText1_->setTextFormat(Qt::PlainText); // a message is never markup
    staticText1_->setWordWrap(true);
    staticText1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    staticText1_->setAutoFillBackground(false);
    // Selectable with the mouse (Ctrl+A takes it all), so that a file name,
    // a host key's line or an error can be copied; Tab still goes from button
    // to button.
    staticText1_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    staticText1_->installEventFilter(this);
    textArea_->setWidget(staticText1_);

    pushButton1_ = new QPushButton(QStringLiteral("OK"), this);
    pushButton1_->setObjectName(QStringLiteral("PushButton1"));
    pushButton1_->setGeometry(345, 130, 80, 20);
    pushButton1_->setDefault(true);
    connect(pushButton1_, &QPushButton::clicked, this, &wMessage::PushButton1_Action);

    pushButton2_ = new QPushButton(AppTexts::ltCancel(), this);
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
    detail_->installEventFilter(this);

    setTabOrder(pushButton1_, pushButton2_);
    pushButton1_->setFocus();
}

void wMessage::setMessage(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(13), QChar(10));
    staticText1_->setText(shown);
    fitToText();
}

void wMessage::setDetail(const QString &detail)
{
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    fitToText();
}

QString wMessage::wholeText() const
{
    return detail_->text().isEmpty() ? staticText1_->text() : staticText1_->text() + u'\n' + detail_->text();
}

void wMessage::fitToText()
{
    // The largest window that leaves some of the screen around it.
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize avail = s ? s->availableGeometry().size() : QSize(1024, 768);
    const int maxWidth = std::max(kWidth, avail.width() * 9 / 10);
    const int maxHeight = std::max(kTextTop + kTextHeight + kAboveButtons + kButtonsAndBelow, avail.height() * 9 / 10);
    const int maxTextWidth = maxWidth - kTextLeft - kRightMargin;

    // Wide enough for the longest word (a file's path breaks nowhere) and for
    // the detail's line.
    const QFontMetrics fm(staticText1_->font());
    static const QRegularExpression space(QStringLiteral("\\s+"));
    int longestWord = 0;
    for (const QString &word : staticText1_->text().split(space, Qt::SkipEmptyParts))
        longestWord = std::max(longestWord, fm.horizontalAdvance(word) + 2);
    int detailWidth = 0, detailHeight = 0;
    if (!detail_->text().isEmpty()) {
        const QFontMetrics dm(detail_->font());
        detailWidth = dm.horizontalAdvance(detail_->text()) + 8;
        detailHeight = dm.height() + 6;
    }
    int textWidth = std::min(std::max({kTextWidth, longestWord, detailWidth}), maxTextWidth);
    const int belowText = (detailHeight ? 5 + detailHeight + 14 : kAboveButtons) + kButtonsAndBelow;
    const int maxTextHeight = maxHeight - kTextTop - belowText;
    int textHeight = staticText1_->heightForWidth(textWidth);
    if (textHeight > maxTextHeight) {
        // Taller than the screen allows: as wide as it allows, then it scrolls.
        textWidth = maxTextWidth;
        textHeight = staticText1_->heightForWidth(textWidth);
    }
    // A word wider than any window scrolls sideways rather than being cut.
    staticText1_->setMinimumWidth(longestWord > textWidth ? longestWord : 0);
    // Room for the scroll bars the text needs, beside and below it.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (longestWord > textWidth)
        textHeight += bar;
    if (textHeight > maxTextHeight)
        textWidth = std::min(textWidth + bar, maxTextWidth);
    textHeight = std::clamp(textHeight, kTextHeight, std::max(kTextHeight, maxTextHeight));
    textArea_->setGeometry(kTextLeft, kTextTop, textWidth, textHeight);

    int buttonsTop = kTextTop + textHeight + kAboveButtons;
    if (detailHeight) {
        detail_->setGeometry(kTextLeft, kTextTop + textHeight + 5, std::min(detailWidth, textWidth), detailHeight);
        buttonsTop = detail_->geometry().bottom() + 1 + 14;
    }
    const int width = kTextLeft + textWidth + kRightMargin;
    pushButton1_->move(width - 100, buttonsTop);
    pushButton2_->move(width - 202, buttonsTop);
    setFixedSize(width, buttonsTop + kButtonsAndBelow);
}

bool wMessage::selectOrCopy(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        staticText1_->setSelection(0, int(staticText1_->text().size()));
        if (!detail_->text().isEmpty())
            detail_->setSelection(0, int(detail_->text().size()));
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        // All of the message selected: the whole text, detail included.
        // Otherwise the part the user selected in one of the two.
        QString text;
        if (wholeSelected(staticText1_))
            text = wholeText();
        else if (staticText1_->hasSelectedText())
            text = staticText1_->selectedText();
        else if (detail_->hasSelectedText())
            text = detail_->selectedText();
        if (!text.isEmpty())
            QGuiApplication::clipboard()->setText(text.replace(QChar::ParagraphSeparator, u'\n'));
        return true;
    }
    return false;
}

bool wMessage::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == staticText1_ || watched == detail_) && event->type() == QEvent::KeyPress
        && selectOrCopy(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void wMessage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || selectOrCopy(event)) {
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
