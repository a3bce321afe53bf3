// The ":"-codec of mapping entries: plain entries stay byte for byte, fields with
// colons and backslashes survive whole, and old entries read as a plain split.
#include "core/settings/MappingEntry.h"
#include "tests/common/MappingText.h"
#include "core/settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <random>

namespace {
QStringList L(std::initializer_list<const char *> items)
{
    QStringList l;
    for (const char *i : items)
        l << QString::fromUtf8(i);
    return l;
}
} // namespace

// Entries as the program has always written them: the codec reads them as a plain
// split and writes them back unchanged.
TEST(MappingEntry, PlainEntriesAreTheSplitAndJoinUnchanged)
{
    const char *plain[] = {"0:", "", "1:s:Hrs", "-1::W", "0:::", "1", "-1:",
                           "3:x:Label:select a from b::", "2:start (datetime)",
                           "7:c (int(11)):Kunde:select id, name from kunden where name like '%a\\\\b%'::",
                           "5:path:C\\dir\\sub:x", "4:a:b:c\\", "\\", "::", "ü:€:𝄞"};
    for (const char *e : plain) {
        const QString entry = QString::fromUtf8(e);
        EXPECT_EQ(mappingFields(entry), entry.split(u':')) << e;
        EXPECT_EQ(mappingEntry(entry.split(u':')), entry) << e;
    }
}

TEST(MappingEntry, FieldsWithColonsSurviveWhole)
{
    struct Case {
        QStringList fields;
        const char *entry;
    } cases[] = {
        {L({"3", "label (varchar(20))", "Customer: name", "select concat(a,':',b) text from t", "", ""}),
         "3:label (varchar(20)):Customer\\: name:select concat(a,'\\:',b) text from t::"},
        {L({"2", "kind (enum('a:b','c'))"}), "2:kind (enum('a\\:b','c'))"},
        {L({"1", "s", "h:m"}), "1:s:h\\:m"},
        {L({":", ":"}), "\\::\\:"},
        {L({"a\\", "b"}), "a\\\\:b"},           // a field ending in a backslash before a separator
        {L({"a\\:b"}), "a\\\\\\:b"},              // a backslash right before a colon inside a field
        {L({"x\\\\", ""}), "x\\\\\\\\:"},
        {L({"end\\"}), "end\\"},                 // the last field keeps its backslash as it is
    };
    for (const Case &c : cases) {
        const QString entry = mappingEntry(c.fields);
        EXPECT_EQ(entry, QString::fromUtf8(c.entry)) << c.entry;
        EXPECT_EQ(mappingFields(entry), c.fields) << c.entry;
    }
    EXPECT_EQ(mappingField(QStringLiteral("1:s:h\\:m"), 2), "h:m");
    EXPECT_EQ(mappingField(QStringLiteral("1:s"), 2), "");
}

// Any field list of colons, backslashes and letters reads back as written.
TEST(MappingEntry, RoundTripOfRandomFieldLists)
{
    std::mt19937 rng(8);
    const QChar alphabet[] = {u':', u'\\', u'a', u' ', u'\''};
    for (int round = 0; round < 20000; ++round) {
        QStringList fields;
        const int count = 1 + int(rng() % 5);
        for (int f = 0; f < count; ++f) {
            QString field;
            const int len = int(rng() % 6);
            for (int i = 0; i < len; ++i)
                field += alphabet[rng() % 5];
            fields << field;
        }
        const QString entry = mappingEntry(fields);
        ASSERT_EQ(mappingFields(entry), fields) << entry.toStdString();
        if (!entry.contains(u'\\')) {
            ASSERT_EQ(entry, fields.join(u':'));
        }
    }
}

// Extra data fields get their two empty fields through the codec: a last field
// ending in a backslash or holding a colon is not broken by them.
TEST(MappingEntry, SettingsReaderPadsExtraDataFieldsThroughTheCodec)
{
    AppState s;
    s.colStatus = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    s.decSep = QStringLiteral(",");
    s.MySQL = {};
    s.SSH = {};
    s.MySQLmatch = SettingsFile::columnMapping({});
    setEntry(s.MySQLmatch, 11, mappingEntry(L({"1", "unit (enum('h:m','d'))", "h:m"})));
    setEntry(s.MySQLmatch, 15, mappingEntry(L({"1", "c", "Time: from", "select concat(h,':',m) from t"})));
    setEntry(s.MySQLmatch, 16, mappingEntry(L({"2", "d", "Dir", "C\\temp\\"})));
    setEntry(s.MySQLmatch, 17, QStringLiteral("0:::"));
    const QByteArray file = SettingsFile::write(s);

    AppState back;
    ASSERT_TRUE(SettingsFile::read(file, back).unreadable.isEmpty());
    EXPECT_EQ(entryText(back.MySQLmatch, 11), entryText(s.MySQLmatch, 11));
    EXPECT_EQ(mappingFields(entryText(back.MySQLmatch, 11)), L({"1", "unit (enum('h:m','d'))", "h:m"}));
    EXPECT_EQ(mappingFields(entryText(back.MySQLmatch, 15)),
              L({"1", "c", "Time: from", "select concat(h,':',m) from t", "", ""}));
    EXPECT_EQ(mappingFields(entryText(back.MySQLmatch, 16)), L({"2", "d", "Dir", "C\\temp\\", "", ""}));
    EXPECT_EQ(entryText(back.MySQLmatch, 17), "0:::");
    // Written again, the file is the same byte for byte: the padding is stable.
    AppState again;
    ASSERT_TRUE(SettingsFile::read(SettingsFile::write(back), again).unreadable.isEmpty());
    EXPECT_EQ(again.MySQLmatch, back.MySQLmatch);
}
