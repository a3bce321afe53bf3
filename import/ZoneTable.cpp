/*
 * Converts between UTC and wall time from a flat table, so the conversions themselves never call
 * QTimeZone. The constructor fills m_at with the instants of change and m_offset with the offsets
 * between them, which therefore has one entry more. offsetAtUtc searches these lists, and
 * wallToUtc tries offsets through it. forTzid and local share finished tables through one cache.
 */
#include "import/ZoneTable.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <algorithm>

ZoneTable::ZoneTable(const QByteArray &ianaId) : m_id(ianaId)
{
    const QTimeZone tz(ianaId);
    // The program shows 1904..2099; a margin either side keeps conversions near
    // the ends exact.
    const QDateTime first(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime last(QDate(2101, 1, 1), QTime(0, 0), QTimeZone::utc());
    m_offset.push_back(tz.offsetFromUtc(first));
    if (!tz.hasTransitions()) {
        return;
    }
    const QTimeZone::OffsetDataList list = tz.transitions(first, last);
    for (const QTimeZone::OffsetData &d : list) {
        // A transition that leaves the total offset unchanged adds no entry, so neighbouring
        // entries always differ.
        if (d.offsetFromUtc == m_offset.back())
            continue;
        m_at.push_back(d.atUtc.toSecsSinceEpoch());
        m_offset.push_back(d.offsetFromUtc);
    }
}

static QHash<QByteArray, std::shared_ptr<const ZoneTable>> &zoneCache()
{
    static QHash<QByteArray, std::shared_ptr<const ZoneTable>> cache;
    return cache;
}

std::shared_ptr<const ZoneTable> ZoneTable::forTzid(const QString &tzidText)
{
    QString tzid = tzidText.trimmed();
    if (tzid.size() >= 2 && tzid.startsWith(u'"') && tzid.endsWith(u'"'))
        tzid = tzid.mid(1, tzid.size() - 2);
    const QByteArray key = tzid.toUtf8();
    auto &cache = zoneCache();
    // The prefix keeps names as written apart from the zone ids that are keys in the same cache. A
    // null result is stored too, so an unknown name is resolved only once.
    auto it = cache.constFind("tzid:" + key);
    if (it != cache.constEnd())
        return it.value();
    std::shared_ptr<const ZoneTable> result;
    QByteArray iana;
    if (!key.isEmpty() && QTimeZone(key).isValid())
        iana = key;
    else if (!key.isEmpty())
        iana = QTimeZone::windowsIdToDefaultIanaId(key);
    if (!iana.isEmpty() && QTimeZone(iana).isValid()) {
        auto z = cache.constFind(iana);
        if (z != cache.constEnd()) {
            result = z.value();
        } else {
            result.reset(new ZoneTable(iana));
            cache.insert(iana, result);
        }
    }
    cache.insert("tzid:" + key, result);
    return result;
}

std::shared_ptr<const ZoneTable> ZoneTable::local()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    auto &cache = zoneCache();
    auto it = cache.constFind(id);
    if (it != cache.constEnd())
        return it.value();
    std::shared_ptr<const ZoneTable> z(new ZoneTable(QTimeZone(id).isValid() ? id : QByteArray("UTC")));
    cache.insert(id, z);
    return z;
}

std::shared_ptr<const ZoneTable> ZoneTable::utc()
{
    static std::shared_ptr<const ZoneTable> z(new ZoneTable("UTC"));
    return z;
}

int ZoneTable::offsetAtUtc(qint64 utc) const
{
    const size_t h = m_hint;
    // m_offset[h] holds from m_at[h - 1] inclusive to m_at[h] exclusive. Trying the last interval
    // first saves the binary search for queries close together.
    if ((h == 0 || m_at[h - 1] <= utc) && (h == m_at.size() || utc < m_at[h]))
        return m_offset[h];
    const auto pos = std::upper_bound(m_at.begin(), m_at.end(), utc) - m_at.begin();
    m_hint = size_t(pos);
    return m_offset[size_t(pos)];
}

qint64 ZoneTable::wallToUtc(qint64 wall) const
{
    if (m_at.empty())
        return wall - m_offset[0];
    // An offset counts only if it is in force at the instant it yields. Where 3600 changes to 7200
    // at T, wall T+5400 gives a = 3600 and b = 7200; neither holds, and the result is T+1800.
    const int a = offsetAtUtc(wall - offsetAtUtc(wall));
    const qint64 ua = wall - a;
    if (offsetAtUtc(ua) == a)
        return ua;
    const int b = offsetAtUtc(ua);
    const qint64 ub = wall - b;
    if (offsetAtUtc(ub) == b)
        return ub;
    // In a gap no instant shows this wall time: take the later reading.
    return std::max(ua, ub);
}
