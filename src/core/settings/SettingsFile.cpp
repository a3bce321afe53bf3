#include "core/settings/SettingsFile.h"

#include "core/settings/LeadingNumber.h"
#include "core/settings/MappingEntry.h"

#include <QByteArrayList>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace SettingsFile {

namespace {

constexpr int kMySQLCount = 7;
constexpr int kMatchCount = 21;
constexpr int kSSHCount = 6;
constexpr int kFlagCount = 11;
constexpr int kPasswordIndex = 3;
constexpr int kSavePasswordIndex = 4; // in [ssh]

// Where the records of the column mapping stand among the "[mysql-table]" values.
constexpr int kUnitRecord = 11;
constexpr int kImplicitDecimalsRecord = 14;
constexpr int kFirstExtraDataRecord = 15;
constexpr int kUnusedRecords[] = {12, 13, 18, 19, 20};

// Walks the file's lines. A line ends at LF, at CR LF or at a CR alone (the
// other platform's build ends its lines so), mixed as they come; a last line
// without a line end is a line all the same.
class LineReader {
public:
    explicit LineReader(const QByteArray &content)
    {
        qsizetype start = 0;
        for (qsizetype i = 0; i < content.size(); ++i) {
            const char ch = content.at(i);
            if (ch != '\n' && ch != '\r')
                continue;
            m_lines.append(content.mid(start, i - start));
            if (ch == '\r' && i + 1 < content.size() && content.at(i + 1) == '\n')
                ++i;
            start = i + 1;
        }
        if (start < content.size())
            m_lines.append(content.mid(start));
    }
    bool atEnd() const { return m_pos >= m_lines.size(); }
    /// The next line, or an empty one past the end (the general lines fall back).
    QByteArray next() { return atEnd() ? QByteArray() : m_lines.at(m_pos++); }
    /// The number of the line next() returned last, counted from 1.
    int lineNumber() const { return int(m_pos); }
    /// Hands the line last returned out once more.
    void back() { --m_pos; }

private:
    QByteArrayList m_lines;
    qsizetype m_pos = 0;
};

// A header stands on its line with blanks or tabs around it, as an editor may
// leave them.
bool isHeader(const QByteArray &line, const char *header)
{
    return line.trimmed().compare(header, Qt::CaseInsensitive) == 0;
}

// The file is ASCII; a file in another encoding (UTF-16 from an editor, say)
// cannot be read line by line at all, and reading it as if it could would take
// every setting's default without a word.
bool isText(const QByteArray &content)
{
    if (content.contains('\0') || content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF"))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString all = utf8(content);
    return !utf8.hasError();
}

QString text(const QByteArray &line) { return QString::fromUtf8(line); }

void padTo(QStringList &list, int size, const QString &filler)
{
    while (list.size() < size)
        list.append(filler);
}

// In the sections of any length an empty line ends the section, so an empty
// value there is written as the hex of a lone Base64 line break, which reads
// back as the empty text.
QByteArray listValue(const QString &value)
{
    return value.isEmpty() ? QByteArrayLiteral("0D0A") : encodeValue(value);
}

QString at(const QStringList &list, int i) { return i < list.size() ? list.at(i) : QString(); }

} // namespace

QStringList mysqlValues(const MySqlSettings &m)
{
    return QStringList{m.server, m.port, m.user, m.password, m.database, m.table, m.useSsh} + m.unused;
}

MySqlSettings mysqlSettings(const QStringList &v)
{
    return {at(v, 0), at(v, 1), at(v, 2), at(v, 3), at(v, 4), at(v, 5), at(v, 6), v.mid(kMySQLCount)};
}

QStringList sshValues(const SshSettings &s)
{
    return QStringList{s.server, s.port, s.user, s.password, s.savePassword, s.reserved} + s.unused;
}

SshSettings sshSettings(const QStringList &v)
{
    return {at(v, 0), at(v, 1), at(v, 2), at(v, 3), at(v, 4), at(v, 5), v.mid(kSSHCount)};
}

QStringList recordFields(const QString &text) { return mappingFields(text); }

QString recordText(const MappingRecord &record) { return mappingEntry(record.fields); }

QStringList mappingValues(const ColumnMapping &m)
{
    if (m.isBlank())
        return {};
    QStringList v;
    for (const ColumnTarget &c : m.columns)
        v << recordText(c);
    QStringList unused = m.unused;
    padTo(unused, int(std::size(kUnusedRecords)), QStringLiteral("0:"));
    v << recordText(m.unit);
    v << unused.at(0) << unused.at(1);
    v << m.implicitDecimals;
    for (const ExtraDataField &e : m.extraData)
        v << recordText(e);
    v << unused.mid(2);
    return v;
}

ColumnMapping columnMapping(const QStringList &values)
{
    QStringList v = values;
    padTo(v, kMatchCount, QStringLiteral("0:"));
    ColumnMapping m;
    for (int c = 0; c < kDataColumns; ++c)
        m.columns[c] = record<ColumnTarget>(v.at(c));
    m.unit = record<UnitTarget>(v.at(kUnitRecord));
    m.implicitDecimals = v.at(kImplicitDecimalsRecord);
    for (int n = 0; n < kExtraDataFields; ++n)
        m.extraData[n] = record<ExtraDataField>(v.at(kFirstExtraDataRecord + n));
    for (int i : kUnusedRecords)
        m.unused << v.at(i);
    m.unused << v.mid(kMatchCount);
    return m;
}

QByteArray defaultContent()
{
    QStringList ones;
    for (int i = 0; i < 20; ++i)
        ones << QStringLiteral("1");
    return "0\n" + ones.join('.').toLatin1() + "\n,\n0.0\n\n\n";
}

QByteArray encodeValue(const QString &value)
{
    if (value.isEmpty())
        return {};
    const QByteArray b64 = value.toUtf8().toBase64();
    QByteArray wrapped;
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        if (i > 0)
            wrapped += "\r\n";
        wrapped += b64.mid(i, 76);
    }
    return wrapped.toHex().toUpper();
}

std::optional<QString> decodeValue(const QByteArray &line)
{
    if (line.size() % 2 != 0)
        return std::nullopt;
    for (char c : line) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return std::nullopt;
    }
    QByteArray b64 = QByteArray::fromHex(line);
    b64.replace('\r', QByteArray()).replace('\n', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString value = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    return value;
}

ReadResult read(const QByteArray &content, AppState &state)
{
    if (!isText(content)) {
        ReadResult result = read(defaultContent(), state);
        result.notText = true;
        return result;
    }
    ReadResult result;
    AppState s = state;
    LineReader in(content);

    in.next(); // reserved line

    QStringList parts = text(in.next()).split(u'.');
    for (int i = 0; i < kMatchCount; ++i)
        parts << QStringLiteral("1");
    for (int i = 0; i < kFlagCount; ++i)
        s.colStatus.append(integerValue(parts.at(i)));

    s.decSep = text(in.next());
    if (s.decSep != u"." && s.decSep != u",")
        s.decSep = QStringLiteral(",");

    parts = text(in.next()).split(u'.');
    s.sortCol = integerValue(parts.at(0));
    if (s.sortCol < 0 || s.sortCol > 10)
        s.sortCol = 0;
    s.dateRange = parts.size() == 2 ? integerValue(parts.at(1)) : 0;

    s.textQual = storedTextQualifier(text(in.next()));

    // A value that cannot be read takes its default and is reported; the values
    // around it are read all the same.
    auto decodeInto = [&](const QByteArray &line, QStringList &list, const char *section,
                          std::optional<QString> fallback) {
        auto value = decodeValue(line);
        if (!value) {
            result.unreadable.append({in.lineNumber(), QLatin1String(section)});
            value = fallback;
        }
        if (value)
            list.append(*value);
    };

    // A line outside every section is skipped, but one that holds anything is
    // reported: it is most likely a header or a value that could not be read.
    auto skipped = [&](const QByteArray &line) {
        if (!line.trimmed().isEmpty())
            result.unreadable.append({in.lineNumber(), QString()});
    };

    // First part: [mysql], [mysql-table] and [mysql-table-cols] up to an empty
    // line, or up to "[ssh]" where the empty line is missing.
    QStringList mysql, match, ssh;
    enum class Section { None, MySQL, Match, Table } section = Section::None;
    int mysqlRead = 0;
    while (!in.atEnd()) {
        const QByteArray line = in.next();
        if (isHeader(line, "[mysql]")) {
            section = Section::MySQL;
        } else if (isHeader(line, "[mysql-table]")) {
            section = Section::Match;
        } else if (isHeader(line, "[mysql-table-cols]")) {
            section = Section::Table;
        } else if (isHeader(line, "[ssh]")) {
            in.back();
            break;
        } else if (section == Section::None) {
            // A damaged header would drop its whole section without a word.
            skipped(line);
        } else if (line.isEmpty()) {
            if (section == Section::MySQL && mysqlRead < kMySQLCount) {
                mysql.append(QString());
                ++mysqlRead;
            } else {
                break;
            }
        } else if (section == Section::MySQL) {
            if (mysqlRead == kPasswordIndex)
                result.mysqlPasswordLine = in.lineNumber();
            decodeInto(line, mysql, "[mysql]", QString());
            ++mysqlRead;
        } else if (section == Section::Match) {
            decodeInto(line, match, "[mysql-table]", QStringLiteral("0:"));
        } else {
            // A column that cannot be read is left out: the next connection
            // check reads the list anew, and a mapping finds its column by name.
            decodeInto(line, s.MySQLtable, "[mysql-table-cols]", std::nullopt);
        }
    }

    padTo(mysql, kMySQLCount, QString());
    padTo(match, kMatchCount, QStringLiteral("0:"));

    QString &unit = match[kUnitRecord];
    if (unit == u"0:" || unit.compare(u"-1::W", Qt::CaseInsensitive) == 0)
        unit = QLatin1String(UnitTarget::defaultEntry);
    // An extra data field gets two empty fields unless its last two are empty
    // already; for a plain entry that is appending "::" unless it ends in "::".
    for (int i = kFirstExtraDataRecord; i < kFirstExtraDataRecord + kExtraDataFields; ++i) {
        QStringList fields = mappingFields(match[i]);
        const qsizetype n = fields.size();
        if (n < 3 || !fields.at(n - 1).isEmpty() || !fields.at(n - 2).isEmpty()) {
            fields << QString() << QString();
            match[i] = mappingEntry(fields);
        }
    }

    // [ssh]: lines before its header are skipped.
    bool sshOpen = false;
    int sshRead = 0;
    int sshSaveLine = 0; // where the save-password flag stands
    while (!in.atEnd()) {
        const QByteArray line = in.next();
        if (isHeader(line, "[ssh]")) {
            sshOpen = true;
        } else if (!sshOpen) {
            skipped(line);
        } else if (line.isEmpty()) {
            if (sshRead >= kSSHCount)
                break;
            ssh.append(QString());
            ++sshRead;
        } else {
            if (sshRead == kSavePasswordIndex)
                sshSaveLine = in.lineNumber();
            if (sshRead == kPasswordIndex)
                result.sshPasswordLine = in.lineNumber();
            decodeInto(line, ssh, "[ssh]", QString());
            ++sshRead;
        }
    }
    // A file without the section (cut short by a sync tool or an editor)
    // holds no flag at all, which is no more the user's "off" than a damaged one.
    result.sshSavePasswordLost = !(sshOpen && sshRead > kSavePasswordIndex
        && std::none_of(result.unreadable.cbegin(), result.unreadable.cend(), [&](const UnreadableValue &v) {
               return v.section == u"[ssh]" && v.line == sshSaveLine;
           }));
    padTo(ssh, kSSHCount, QString());

    s.MySQL = mysqlSettings(mysql);
    s.MySQLmatch = columnMapping(match);
    s.SSH = sshSettings(ssh);
    result.mysqlPasswordInFile = s.MySQL.password;
    result.sshPasswordInFile = s.SSH.password;
    state = std::move(s);
    return result;
}

QString storedTextQualifier(const QString &textQual)
{
    return textQual == u"\"" ? textQual : QString();
}

namespace {

// UTF-16 as an editor may save the file: with a byte order mark, or ASCII
// text with every other byte zero.
std::optional<QStringConverter::Encoding> utf16Encoding(const QByteArray &content)
{
    if (content.startsWith("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (content.startsWith("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    if (content.size() < 2 || content.size() % 2 != 0)
        return std::nullopt;
    if (content.at(1) == '\0' && content.at(0) != '\0')
        return QStringConverter::Utf16LE;
    if (content.at(0) == '\0' && content.at(1) != '\0')
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

QByteArray emptyLines(const QByteArray &content, const QList<int> &lines)
{
    QByteArray out;
    int number = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= content.size(); ++i) {
        const bool end = i == content.size();
        if (!end && content.at(i) != '\n' && content.at(i) != '\r')
            continue;
        if (!lines.contains(number))
            out += content.mid(start, i - start);
        if (end)
            break;
        qsizetype next = i + 1;
        if (content.at(i) == '\r' && next < content.size() && content.at(next) == '\n')
            ++next;
        out += content.mid(i, next - i); // the line end as it was
        start = next;
        i = next - 1;
        ++number;
    }
    return out;
}

} // namespace

QByteArray asText(const QByteArray &content)
{
    if (const auto encoding = utf16Encoding(content)) {
        QStringDecoder decode(*encoding);
        QString text = decode(content);
        if (text.startsWith(QChar::ByteOrderMark))
            text.remove(0, 1);
        return text.toUtf8();
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(content);
    return utf8.hasError() ? QString::fromLatin1(content).toUtf8() : content;
}

QByteArray withLinesEmptied(const QByteArray &content, const QList<int> &lines)
{
    const auto encoding = utf16Encoding(content);
    if (!encoding)
        return emptyLines(content, lines);
    const bool bom = content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF");
    QStringEncoder encode(*encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encode(QString::fromUtf8(emptyLines(asText(content), lines)));
}

QByteArray write(const AppState &state, const PasswordsInFile &inFile)
{
    QByteArray out;
    auto line = [&out](const QByteArray &l) { out += l; out += '\n'; };

    line("0");
    QStringList flags;
    for (int i = 0; i < kFlagCount; ++i)
        flags << QString::number(i < state.colStatus.size() ? state.colStatus.at(i) : 1);
    line(flags.join(u'.').toLatin1());
    line(state.decSep.toUtf8());
    line(QByteArray::number(state.sortCol) + '.' + QByteArray::number(state.dateRange));
    line(storedTextQualifier(state.textQual).toUtf8());
    line({});

    line("[mysql]");
    const QStringList mysql = mysqlValues(state.MySQL);
    for (int i = 0; i < kMySQLCount; ++i)
        line(encodeValue(i == kPasswordIndex ? inFile.mysql : at(mysql, i)));
    line("[mysql-table]");
    for (const QString &v : mappingValues(state.MySQLmatch))
        line(listValue(v));
    line("[mysql-table-cols]");
    for (const QString &v : state.MySQLtable)
        line(listValue(v));
    line({});

    line("[ssh]");
    const QStringList ssh = sshValues(state.SSH);
    for (int i = 0; i < kSSHCount; ++i)
        line(encodeValue(i == kPasswordIndex ? inFile.ssh : at(ssh, i)));
    line({});
    return out;
}

} // namespace SettingsFile
