#pragma once
// The headless platform on a screen of a given size, for tests of what a
// window does with the room a screen leaves it. Made before the application
// object and kept while it lives.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class OffscreenScreen {
public:
    OffscreenScreen(int width, int height)
    {
        const QString path = dir_.filePath(QStringLiteral("screen.json"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(QStringLiteral(R"({"screens":[{"name":"screen","x":0,"y":0,"width":%1,"height":%2,)"
                               R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                    .arg(width)
                    .arg(height)
                    .toUtf8());
        f.close();
        ok_ = qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit());
    }
    /// The screen's description was written and the platform told.
    bool ok() const { return ok_; }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};
