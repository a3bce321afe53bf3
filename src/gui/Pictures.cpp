#include "gui/Pictures.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>

// The pictures are compiled into a static library; nothing would pull them in.
static void initPictureResources() { Q_INIT_RESOURCE(pictures); }

namespace {

// Holds the 1x and 2x files in one picture so that it draws sharp at every scale.
QPixmap load(QPixmap &cache, const char *name, QSize size)
{
    if (!cache.isNull())
        return cache;
    static const bool resourcesReady = (initPictureResources(), true);
    Q_UNUSED(resourcesReady);
    const QString base = QStringLiteral(":/pictures/%1").arg(QLatin1String(name));
    if (!QFile::exists(base + QStringLiteral(".png")))
        return {};
    QIcon icon;
    icon.addFile(base + QStringLiteral(".png"), size);
    icon.addFile(base + QStringLiteral("@2x.png"), size * 2);
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    cache = icon.pixmap(size, ratio);
    return cache;
}

} // namespace

namespace Pictures {

QPixmap icon()
{
    static QPixmap cache;
    return load(cache, "icon", QSize(128, 128));
}

QPixmap iconklein()
{
    static QPixmap cache;
    return load(cache, "iconklein", QSize(64, 64));
}

QPixmap Reload()
{
    static QPixmap cache;
    return load(cache, "Reload", QSize(14, 16));
}

} // namespace Pictures
