/*
 * Judges a path by its ending alone; the bare text ".ics" is refused.
 */
#include "core/ics/FileTypes.h"

namespace FileTypes {

bool accepts(const QString &path)
{
    const QLatin1String extension(".ics");
    return path.size() > extension.size() && path.endsWith(extension, Qt::CaseInsensitive);
}

} // namespace FileTypes
