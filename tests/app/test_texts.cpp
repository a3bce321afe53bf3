// The user-interface text table: every getter asks for its own key, and the
// lookup goes through Qt's translation with the English default as fall-back,
// read afresh each time.
#include "core/texts/AppTexts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <QTranslator>

namespace {

// Answers every key of the table's context with the key itself, marked, so
// that a text shows which key its getter asked for.
class EveryKeyTranslator : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (QByteArray(context) == "App")
            return QStringLiteral("T:") + QLatin1String(source);
        return {};
    }
    bool isEmpty() const override { return false; }
};

// A translation for one key only, as a catalogue would carry it.
class OneKeyTranslator : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (QByteArray(context) == "App" && QByteArray(source) == "App.ltCancel")
            return QStringLiteral("Abbrechen");
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

// The table proper keeps its 107 entries, the program's own texts follow; a
// key is "App." and its getter's name, and no two texts share one.
TEST(AppTexts, EveryGetterAsksForItsOwnKey)
{
    const auto entries = AppTexts::entries();
    ASSERT_GT(entries.size(), size_t(AppTexts::count));
    int argc = 1;
    char name[] = "test_texts";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    EveryKeyTranslator marks;
    QCoreApplication::installTranslator(&marks);
    QSet<QString> keys;
    for (const AppTexts::Entry &e : entries) {
        EXPECT_TRUE(QByteArray(e.key).startsWith("App.lt")) << e.key;
        EXPECT_EQ(e.read(), QStringLiteral("T:") + QLatin1String(e.key));
        keys.insert(QLatin1String(e.key));
    }
    QCoreApplication::removeTranslator(&marks);
    EXPECT_EQ(keys.size(), qsizetype(entries.size()));
    // Without a translation every text is its English default.
    for (const AppTexts::Entry &e : entries)
        EXPECT_EQ(e.read(), QString::fromUtf8(e.english)) << e.key;
}

TEST(AppTexts, MultiLineTextsAndPlaceholderComeBackUnchanged)
{
    const QStringList about = AppTexts::ltAboutText().split(u'\n');
    ASSERT_EQ(about.size(), 9);
    EXPECT_TRUE(about.at(2).isEmpty());
    EXPECT_TRUE(about.at(4).isEmpty());
    EXPECT_EQ(AppTexts::ltWebPage().split(u'\n').size(), 2);
    EXPECT_TRUE(AppTexts::ltNewVersion().contains(QStringLiteral("%v")));
    EXPECT_TRUE(AppTexts::ltExportMySQL2().at(0).isLower());
    // The table proper's texts hold no CR, tab or double quote and no blank at either end.
    for (const AppTexts::Entry &e : AppTexts::entries().first(AppTexts::count)) {
        const QString t = e.read();
        EXPECT_FALSE(t.contains(u'\r') || t.contains(u'\t') || t.contains(u'"')) << e.key;
        EXPECT_EQ(t, t.trimmed()) << e.key;
    }
}

TEST(AppTexts, TranslationWinsWhereOneExistsAndNothingIsCached)
{
    int argc = 1;
    char name[] = "test_texts";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    EXPECT_EQ(AppTexts::ltCancel(), "Cancel");
    OneKeyTranslator german;
    QCoreApplication::installTranslator(&german);
    EXPECT_EQ(AppTexts::ltCancel(), "Abbrechen");
    EXPECT_EQ(AppTexts::ltClose(), "Close"); // untranslated keys keep the default
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(AppTexts::ltCancel(), "Cancel");
}
