#include "import/DateText.h"

#include <QLocale>

QString abbreviatedDate(const QDate &date)
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Two-digit years are ambiguous across the 1904..2099 span the program shows.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return QLocale().toString(date, format);
}
