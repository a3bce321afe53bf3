#pragma once
// The about box: the program picture, the about text, the name with the short
// version and the owner line, and a link to the program's web page. Closes by
// its Close button, a press on its background or its close box.

#include "gui/SingleWindow.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class wAbout : public QDialog, public SingleWindow<wAbout> {
    Q_OBJECT
public:
    /// The first year of the owner line and the owner.
    static constexpr int ownerFirstYear = 2015;
    static constexpr const char *ownerName = "The Datelens Pro authors";

    QPushButton *PushButton1() const { return m_pushButton1; }
    QFrame *Placard1() const { return m_placard1; }
    QLabel *StaticText1() const { return m_staticText1; }
    QLabel *Label1() const { return m_label1; }
    QLabel *StaticText2() const { return m_staticText2; }
    QLabel *Canvas1() const { return m_canvas1; }

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SingleWindow<wAbout>;
    wAbout();
    void Event_Open();

    QPushButton *m_pushButton1 = nullptr;
    QFrame *m_placard1 = nullptr;
    QLabel *m_staticText1 = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_staticText2 = nullptr;
    QLabel *m_canvas1 = nullptr;
};
