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

    QPushButton *PushButton1() const { return pushButton1_; }
    QFrame *Placard1() const { return placard1_; }
    QLabel *StaticText1() const { return staticText1_; }
    QLabel *Label1() const { return label1_; }
    QLabel *StaticText2() const { return staticText2_; }
    QLabel *Canvas1() const { return canvas1_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SingleWindow<wAbout>;
    wAbout();
    void Event_Open();

    QPushButton *pushButton1_ = nullptr;
    QFrame *placard1_ = nullptr;
    QLabel *staticText1_ = nullptr;
    QLabel *label1_ = nullptr;
    QLabel *staticText2_ = nullptr;
    QLabel *canvas1_ = nullptr;
};
