#include "core/ics/FileTypes.h"

namespace FileTypes {

const FileType &ApplicationText()
{
    static const FileType type{QStringLiteral("application/text"), {QStringLiteral(".ics")},
                               QStringLiteral("TEXT"), QString(), QString(), true,
                               {QString(), QStringLiteral("public.data")}};
    return type;
}

QString All() { return QStringLiteral("application/text"); }

bool accepts(const QString &path)
{
    for (const QString &ext : ApplicationText().extensions)
        if (path.endsWith(ext, Qt::CaseInsensitive) && path.size() > ext.size())
            return true;
    return false;
}

} // namespace FileTypes
