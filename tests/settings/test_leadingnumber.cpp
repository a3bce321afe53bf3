// The three readers of a text's leading number share one scanner; each keeps
// what it accepts: the settings take blanks, tabs and a sign and stop at an
// exponent, a port takes any ASCII white space and an exponent, a version
// number takes any white space but no sign.

#include "core/export/Connections.h"
#include "core/settings/LeadingNumber.h"
#include "core/update/VersionCheck.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

struct Case {
    const char16_t *text;
    qint64 setting;  // integerValue
    int port;        // portNumber
    double version;  // VersionReply::offeredVersion
};

} // namespace

TEST(LeadingNumber, EachReaderKeepsItsForm)
{
    const Case cases[] = {
        {u"3306", 3306, 3306, 33060},
        {u"3306.9x", 3306, 3306, 33069},
        {u"3.3e3", 3, 3300, 33},
        {u"3.3E+3", 3, 3300, 33},
        {u"3e", 3, 3, 30},
        {u"5.", 5, 5, 50},
        {u".5", 0, 0, 5},
        {u".", 0, 0, 0},
        {u"+22", 22, 22, 0},
        {u"-22", -22, 0, 0},
        {u" \t22", 22, 22, 220},
        {u"\n22", 0, 22, 220},
        {u"\u00a022", 0, 0, 220},
        {u"5.6.1", 5, 5, 56},
        {u"\u0663", 0, 0, 0}, // an Arabic-Indic three is no digit here
        {u"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(integerValue(text), c.setting);
        EXPECT_EQ(portNumber(text), c.port);
        EXPECT_DOUBLE_EQ(VersionReply::offeredVersion(text), c.version);
    }
    // A number beyond a double is no number to either reader of values.
    const QString huge = QStringLiteral("1") + QString(400, QLatin1Char('0'));
    EXPECT_EQ(portNumber(huge), 0);
    EXPECT_DOUBLE_EQ(VersionReply::offeredVersion(huge), 0);
}

TEST(SettingsInteger, LeadingNumberCutTowardZero)
{
    const std::vector<std::pair<QString, qint64>> cases = {
        {"12", 12}, {"", 0}, {"x", 0}, {"3x", 3}, {"-2", -2}, {"7.9", 7}, {" 4", 4}, {"-0.5", 0},
        {"99999999999999999999999", std::numeric_limits<qint64>::max()},
        {"9007199254740993", 9007199254740993LL}, {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::numeric_limits<qint64>::max()},
        {"-99999999999999999999", std::numeric_limits<qint64>::min()}};
    for (const auto &[text, value] : cases)
        EXPECT_EQ(integerValue(text), value) << text.toStdString();
}
