#include "core/ics/ZoneTable.h"
#include "core/ics/ByteScan.h"
#include "core/ics/ZoneRule.h"
#include "core/recurrence/CivilDate.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

ZoneTable::ZoneTable(const QByteArray &ianaId, const QTimeZone &tz) : m_id(ianaId)
{
    // The program shows 1904..2099; a margin either side keeps conversions near
    // the ends exact.
    const QDateTime first(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime last(QDate(2101, 1, 1), QTime(0, 0), QTimeZone::utc());
    m_offset.push_back(tz.offsetFromUtc(first));
    if (!tz.hasTransitions()) {
        return;
    }
    const QTimeZone::OffsetDataList list = tz.transitions(first, last);
    for (const QTimeZone::OffsetData &d : list)
        append(d.atUtc.toSecsSinceEpoch(), d.offsetFromUtc);
    if (list.isEmpty())
        return;
    // The zone file lists its changes up to 2037 and Qt lists no more; the rule
    // in the file's footer holds after the last listed change.
    const qint64 lastListed = list.constLast().atUtc.toSecsSinceEpoch();
    const std::optional<ZoneRule> rule = ZoneRule::ofSystemZone(ianaId);
    if (!rule || !rule->hasChanges())
        return;
    const qint64 end = last.toSecsSinceEpoch();
    for (int y = civil::civilFromDays(civil::dayOfWall(lastListed)).year; y <= 2100; ++y)
        for (const ZoneRule::Change &c : rule->changesOfYear(y))
            if (c.at > lastListed && c.at < end)
                append(c.at, c.offset);
}

void ZoneTable::append(qint64 at, int offset)
{
    if (offset == m_offset.back())
        return;
    if (!m_at.empty() && m_at.back() == at) {
        // Two changes at one instant: the later one holds.
        m_offset.back() = offset;
        if (m_offset[m_offset.size() - 2] == offset) {
            m_offset.pop_back();
            m_at.pop_back();
        }
        return;
    }
    m_at.push_back(at);
    m_offset.push_back(offset);
}

std::shared_ptr<ZoneTable> ZoneTable::fromChanges(const QByteArray &id, int initial,
                                                 std::vector<Change> changes)
{
    std::shared_ptr<ZoneTable> z(new ZoneTable);
    z->m_id = id;
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change &a, const Change &b) { return a.at < b.at; });
    z->m_offset.push_back(initial);
    for (const Change &c : changes)
        z->append(c.at, c.offset);
    return z;
}

// The names of the zone database: every zone and link name of tzdata's own
// summary, where the system has it, and Qt's list (Qt leaves out the links,
// such as "US/Eastern" or "Asia/Calcutta", that calendar programs still write;
// the summary lacks Qt's own "UTC+01:00" forms). Qt's list takes as long to
// make as reading a small calendar, so it is made only for a name the summary
// does not hold. The summary is read through a small buffer into one sorted
// list of names: a set of hundreds of separate names, and the whole file at
// once in fresh memory, took a good part of the reading of a small calendar.
namespace {
class ZoneNames {
public:
    // Made where it stays: the names point into its text.
    explicit ZoneNames(const QString &path)
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            read(file);
    }
    ZoneNames(const ZoneNames &) = delete;
    ZoneNames &operator=(const ZoneNames &) = delete;
    bool isEmpty() const { return m_names.empty(); }
    bool contains(std::string_view name) const
    {
        return std::binary_search(m_names.begin(), m_names.end(), name);
    }

private:
    void read(QIODevice &in)
    {
        std::vector<std::pair<size_t, size_t>> at; // offset and length in m_text
        char buf[16384];
        qsizetype have = 0;
        bool skipping = false; // inside a line longer than the buffer
        while (true) {
            const qint64 got = in.read(buf + have, qint64(sizeof buf) - have);
            if (got < 0)
                break;
            have += qsizetype(got);
            const bool end = got == 0;
            qsizetype from = 0;
            while (from < have) {
                const char *nl = static_cast<const char *>(std::memchr(buf + from, '\n', size_t(have - from)));
                if (!nl && !end)
                    break;
                const qsizetype stop = nl ? nl - buf : have;
                if (!skipping)
                    line(QByteArrayView(buf + from, stop - from), at);
                skipping = false;
                from = stop + 1;
            }
            if (end)
                break;
            if (from == 0 && have == qsizetype(sizeof buf)) {
                skipping = true; // no name lies in such a line: its rest is passed over
                have = 0;
                continue;
            }
            std::memmove(buf, buf + std::min(from, have), size_t(have - std::min(from, have)));
            have -= std::min(from, have);
        }
        m_names.reserve(at.size());
        for (const auto &[off, len] : at)
            m_names.emplace_back(m_text.data() + off, len);
        std::sort(m_names.begin(), m_names.end());
    }

    // "Z name ..." names a zone, "L target name" a link.
    void line(QByteArrayView line, std::vector<std::pair<size_t, size_t>> &at)
    {
        if (line.size() < 3 || line[1] != ' ' || (line[0] != 'Z' && line[0] != 'L'))
            return;
        // The name is the second field of a zone, the third of a link.
        qsizetype i = 1;
        QByteArrayView field;
        for (int k = line[0] == 'Z' ? 1 : 2; k > 0; --k) {
            while (i < line.size() && bytescan::isBlank(line[i]))
                ++i;
            const qsizetype from = i;
            while (i < line.size() && !bytescan::isBlank(line[i]))
                ++i;
            field = line.sliced(from, i - from);
        }
        if (field.isEmpty())
            return;
        at.emplace_back(m_text.size(), size_t(field.size()));
        m_text.append(field.data(), size_t(field.size()));
    }

    std::string m_text;
    std::vector<std::string_view> m_names;
};
} // namespace

static const ZoneNames &summaryZones()
{
    static const ZoneNames names(QStringLiteral("/usr/share/zoneinfo/tzdata.zi"));
    return names;
}

static const QSet<QByteArray> &qtZones()
{
    static const QSet<QByteArray> names = [] {
        QSet<QByteArray> set;
        const QList<QByteArray> ids = QTimeZone::availableTimeZoneIds();
        for (const QByteArray &id : ids)
            set.insert(id);
        return set;
    }();
    return names;
}

bool ZoneTable::isListedZone(const QByteArray &ianaId)
{
    if (ianaId.isEmpty())
        return false;
    const ZoneNames &summary = summaryZones();
    if (summary.contains(std::string_view(ianaId.constData(), size_t(ianaId.size()))))
        return true;
    // Beyond the summary Qt lists only its "UTC+hh:mm" forms: any other name
    // (a misspelt one, say) is answered without making Qt's list.
    return (summary.isEmpty() || ianaId.startsWith("UTC")) && qtZones().contains(ianaId);
}

ZoneTable &ZoneTable::operator=(const ZoneTable &other)
{
    if (this != &other) {
        m_id = other.m_id;
        m_at = other.m_at;
        m_offset = other.m_offset;
        m_hint.store(0, std::memory_order_relaxed);
    }
    return *this;
}

// Guards the cache: the parts of a large file are read on several threads.
static std::mutex s_zoneCacheMutex;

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
    {
        const std::lock_guard lock(s_zoneCacheMutex);
        auto &cache = zoneCache();
        auto it = cache.constFind("tzid:" + key);
        if (it != cache.constEnd())
            return it.value();
    }
    // Looked up before the lock: the other threads need not wait for the names.
    QByteArray iana;
    if (isListedZone(key))
        iana = key;
    else if (!key.isEmpty())
        iana = QTimeZone::windowsIdToDefaultIanaId(key);
    std::shared_ptr<const ZoneTable> result;
    if (isListedZone(iana))
        result = listedZone(iana);
    // Names the database does not list are not kept: looking them up again is
    // cheap, and a file full of made-up names does not grow the cache.
    if (result) {
        const std::lock_guard lock(s_zoneCacheMutex);
        zoneCache().insert("tzid:" + key, result);
    }
    return result;
}

// The table of a zone the database lists, made once; nullptr when Qt cannot
// read it. Qt reads the zone's file for each QTimeZone made: one serves both
// the check and the table.
std::shared_ptr<const ZoneTable> ZoneTable::listedZone(const QByteArray &iana)
{
    {
        const std::lock_guard lock(s_zoneCacheMutex);
        auto &cache = zoneCache();
        auto z = cache.constFind(iana);
        if (z != cache.constEnd())
            return z.value();
    }
    const QTimeZone tz(iana);
    if (!tz.isValid())
        return nullptr;
    std::shared_ptr<const ZoneTable> made(new ZoneTable(iana, tz));
    const std::lock_guard lock(s_zoneCacheMutex);
    auto &cache = zoneCache();
    auto z = cache.constFind(iana); // another thread may have made it meanwhile
    if (z != cache.constEnd())
        return z.value();
    cache.insert(iana, made);
    return made;
}

std::shared_ptr<const ZoneTable> ZoneTable::local()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    const std::lock_guard lock(s_zoneCacheMutex);
    auto &cache = zoneCache();
    auto it = cache.constFind(id);
    if (it != cache.constEnd())
        return it.value();
    const QTimeZone tz(id);
    std::shared_ptr<const ZoneTable> z(tz.isValid() ? new ZoneTable(id, tz) : new ZoneTable("UTC", QTimeZone(QByteArray("UTC"))));
    cache.insert(id, z);
    return z;
}

std::shared_ptr<const ZoneTable> ZoneTable::utc()
{
    static std::shared_ptr<const ZoneTable> z(new ZoneTable("UTC", QTimeZone(QByteArray("UTC"))));
    return z;
}

size_t ZoneTable::spanAt(qint64 utc) const
{
    const size_t h = m_hint.load(std::memory_order_relaxed);
    if ((h == 0 || m_at[h - 1] <= utc) && (h == m_at.size() || utc < m_at[h]))
        return h;
    const auto pos = std::upper_bound(m_at.begin(), m_at.end(), utc) - m_at.begin();
    m_hint.store(size_t(pos), std::memory_order_relaxed);
    return size_t(pos);
}

int ZoneTable::offsetAtUtc(qint64 utc) const
{
    return m_offset[spanAt(utc)];
}

qint64 ZoneTable::wallToUtc(qint64 wall) const
{
    if (m_at.empty())
        return wall - m_offset[0];
    // Offsets lie within a day of UTC, so no span that ended two days before the
    // wall time (read as UTC) shows it. From there on, the first span that
    // shows it gives the earliest instant: a wall time that occurs twice is its
    // first occurrence. One that falls between two spans (a gap) is read with
    // the offset before the gap.
    constexpr qint64 kReach = 2 * 86400;
    for (size_t i = spanAt(wall - kReach); i < m_offset.size(); ++i) {
        const qint64 utc = wall - m_offset[i];
        if (i > 0 && utc < m_at[i - 1])
            return wall - m_offset[i - 1];
        if (i == m_at.size() || utc < m_at[i])
            return utc;
    }
    return wall - m_offset.back();
}

qint64 ZoneTable::utcToWall(qint64 utc, bool &shownBefore) const
{
    const size_t i = spanAt(utc);
    // Within the change back's width after it.
    shownBefore = i > 0 && m_offset[i - 1] > m_offset[i] && utc < m_at[i - 1] + (m_offset[i - 1] - m_offset[i]);
    return utc + m_offset[i];
}

qint64 ZoneTable::laterWallToUtc(qint64 wall) const
{
    qint64 utc = wallToUtc(wall);
    // Spans after the first that shows it, within the day an offset spans.
    for (size_t i = spanAt(utc) + 1; i < m_offset.size() && m_at[i - 1] <= utc + 86400; ++i) {
        const qint64 later = wall - m_offset[i];
        if (later >= m_at[i - 1] && (i == m_at.size() || later < m_at[i]))
            utc = later;
    }
    return utc;
}
