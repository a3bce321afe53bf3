// Fuzz target of the settings file: arbitrary bytes read, written, read again
// and written again. Every value the reader takes must come back from the file
// it writes, and the second file must be the first byte for byte; anything else
// is a setting the user loses at the next save.
#include "core/settings/SettingsFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void lost(const char *what)
{
    std::fprintf(stderr, "settings round trip lost %s\n", what);
    std::abort();
}

// The parts of the state the file keeps (the passwords never reach it).
QStringList kept(QStringList list, int count)
{
    list = list.mid(0, count);
    if (list.size() > 3)
        list[3].clear();
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    AppState first;
    SettingsFile::read(content, first);
    const QByteArray written = SettingsFile::write(first);

    AppState second;
    if (!SettingsFile::read(written, second).unreadable.isEmpty())
        lost("a value it wrote itself");
    if (second.colStatus != first.colStatus || second.decSep != first.decSep || second.sortCol != first.sortCol ||
        second.dateRange != first.dateRange || second.textQual != first.textQual)
        lost("a general setting");
    if (kept(SettingsFile::mysqlValues(second.MySQL), 7) != kept(SettingsFile::mysqlValues(first.MySQL), 7))
        lost("a [mysql] value");
    if (second.MySQLmatch != first.MySQLmatch)
        lost("a [mysql-table] value");
    if (second.MySQLtable != first.MySQLtable)
        lost("a [mysql-table-cols] value");
    if (kept(SettingsFile::sshValues(second.SSH), 6) != kept(SettingsFile::sshValues(first.SSH), 6))
        lost("an [ssh] value");
    if (SettingsFile::write(second) != written)
        lost("the file's bytes");
    return 0;
}
