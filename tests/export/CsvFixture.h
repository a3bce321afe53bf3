/*
 * Reads a JSON file below the directory named by DL_TEST_DATA into one heading list and rows of
 * cell texts, ready for a writer under test. A file that cannot be opened reads as empty bytes,
 * and these parse to an empty fixture instead of an error, so a caller checks the row count before
 * it compares anything.
 */
#pragma once
// The list fixture the CSV golden files were written from.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

struct CsvFixture {
    QStringList headings;
    std::vector<QStringList> rows;
};

inline QString testDataPath(const QString &relative)
{
    return qEnvironmentVariable("DL_TEST_DATA") + QLatin1Char('/') + relative;
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline CsvFixture loadCsvFixture()
{
    CsvFixture fx;
    const QJsonObject o = QJsonDocument::fromJson(readBytes(testDataPath("export/fixtures/list.json"))).object();
    for (const QJsonValue &h : o.value("headings").toArray())
        fx.headings << h.toString();
    for (const QJsonValue &r : o.value("rows").toArray()) {
        QStringList row;
        for (const QJsonValue &c : r.toArray())
            row << c.toString();
        fx.rows.push_back(row);
    }
    return fx;
}
