#pragma once
// The message window behind App::showMessage: a dialog with the small program
// picture, the message, OK and (for a question) Cancel. It keeps its small
// fixed size for a text that fits and grows, within the screen, to show a
// longer one whole; beyond that the text scrolls. The text can be selected and
// copied. At most one exists; a closed one is gone and the next message makes
// a new one.

#include "gui/SingleWindow.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;

class wMessage : public QDialog, public SingleWindow<wMessage> {
    Q_OBJECT
public:
    /// Shows text as plain text; a CR or CR LF breaks the line as LF does.
    void setMessage(const QString &text);
    /// A text the user compares character by character (a host key's
    /// fingerprint): whole on a line of its own below the message, fixed-width
    /// and selectable; the window widens to fit it. Empty: none.
    void setDetail(const QString &detail);
    QLabel *Detail() const { return m_detail; }
    /// The message and its detail, as Ctrl+C copies them after Ctrl+A.
    QString wholeText() const;
    /// 1 when OK closed the window last, else 0 (Cancel, the close box).
    int answer() const { return m_answer; }

    int exec() override;

    QLabel *Canvas1() const { return m_canvas1; }
    QLabel *StaticText1() const { return m_staticText1; }
    QPushButton *PushButton1() const { return m_pushButton1; }
    QPushButton *PushButton2() const { return m_pushButton2; }

protected:
    void showEvent(QShowEvent *event) override;
    /// Escape presses Cancel where a question offers it, else nothing; Ctrl+A
    /// selects the whole text, Ctrl+C copies it.
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SingleWindow<wMessage>;
    wMessage();
    void PushButton1_Action();
    void PushButton2_Action();
    /// Sizes the window and places the controls for the text and detail shown.
    void fitToText();
    /// Ctrl+A and Ctrl+C on the text; true when the key was one of them.
    bool selectOrCopy(QKeyEvent *event);

    QLabel *m_canvas1 = nullptr;
    QScrollArea *m_textArea = nullptr;
    QLabel *m_staticText1 = nullptr;
    QPushButton *m_pushButton1 = nullptr;
    QPushButton *m_pushButton2 = nullptr;
    QLabel *m_detail = nullptr;
    int m_answer = 0;
};
