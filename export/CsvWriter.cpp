#include "export/CsvWriter.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {
const QString kQuote = QStringLiteral("\"");
const QString kBreak = QStringLiteral("<br>");
}

QString csvCell(const QString &text, const QString &textQual)
{
    QString out = text;
    if (textQual == kQuote) {
        // Doubling first, so the CRs that stand for line breaks stay single.
        out.replace(kQuote, QStringLiteral("\"\""));
        out.replace(kBreak, QStringLiteral("\r"), Qt::CaseInsensitive);
    } else {
        out.replace(QLatin1Char(';'), QLatin1Char(','));
    }
    return out;
}

QString csvLine(const QStringList &fields, const QString &textQual, bool asCells)
{
    QString line;
    for (const QString &f : fields) {
        line += textQual;
        line += asCells ? csvCell(f, textQual) : f;
        line += textQual;
        line += QLatin1Char(';');
    }
    line += QLatin1Char('\n');
    return line;
}

QString suggestedCsvName(const QDate &today, const QString &calendarFilePath)
{
    const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
    const QString name = calendarFilePath.isEmpty() ? QString() : QFileInfo(calendarFilePath).fileName();
    if (name.isEmpty())
        return date + QStringLiteral("_export.csv");
    return date + QLatin1Char('_') + name + QStringLiteral("_export.csv");
}

CsvWriteResult writeCsv(const QString &path, const QStringList &headings,
                        const std::vector<QStringList> &rows, const QString &textQual)
{
    QSaveFile out(path);
    // Unbuffered, so that a short write shows in the count written: a buffered
    // QSaveFile can commit a cut file after the file system refused the rest.
    // Lines are gathered into large pieces instead, to keep the writes few.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {CsvWriteResult::CannotCreate, out.errorString()};

    constexpr qsizetype pieceSize = 1 << 20;
    QByteArray piece;
    piece.reserve(pieceSize + 4096);
    auto flush = [&] {
        const bool written = out.write(piece) == piece.size();
        piece.clear();
        return written;
    };
    auto put = [&](const QString &line) {
        piece += line.toUtf8();
        return piece.size() < pieceSize || flush();
    };
    bool ok = put(csvLine(headings, textQual, false));
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        QStringList fields = rows[i];
        // Every line has as many fields as the heading line.
        while (fields.size() < headings.size())
            fields.append(QString());
        if (fields.size() > headings.size())
            fields = fields.mid(0, headings.size());
        ok = put(csvLine(fields, textQual, true));
    }
    ok = ok && flush();
    if (!ok) {
        const QString error = out.errorString();
        out.cancelWriting();
        return {CsvWriteResult::WriteFailed, error};
    }
    if (!out.commit())
        return {CsvWriteResult::WriteFailed, out.errorString()};
    return {};
}
