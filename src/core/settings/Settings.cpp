/*
 * Gives meaning to settings that are held as texts: switches go through PrefsRules::isOn, mapped
 * rows through integerValue. The chosen functions build new records by position, so their field
 * order must agree with the indices the accessors read.
 */
#include "core/settings/Settings.h"

#include "core/settings/LeadingNumber.h"
#include "core/settings/PrefsRules.h"

#include <algorithm>

bool MySqlSettings::usesSsh() const { return PrefsRules::isOn(useSsh); }

bool SshSettings::savesPassword() const { return PrefsRules::isOn(savePassword); }

void MappingRecord::setField(qsizetype i, const QString &value)
{
    // Setting field 4 of "1:c" first appends fields 2, 3 and 4 empty. The index must not be
    // negative.
    while (fields.size() <= i)
        fields.append(QString());
    fields[i] = value;
}

bool ColumnTarget::isMapped() const { return integerValue(row()) > 0; }

bool ColumnTarget::hasNoTarget() const
{
    // The row is compared as text and three fields are required, so "0:", which has two, does not
    // count.
    return (row() == u"-1" || row() == u"0") && fields.size() >= 3 && column().isEmpty();
}

ColumnTarget ColumnTarget::chosen(int row, const QString &column)
{
    ColumnTarget t;
    t.fields = {QString::number(row), column};
    return t;
}

UnitTarget UnitTarget::chosen(int row, const QString &column, const QString &unit)
{
    UnitTarget t;
    t.fields = {QString::number(row), column, unit};
    return t;
}

ExtraDataField ExtraDataField::chosen(int row, const QString &column, const QString &description, const QString &data)
{
    ExtraDataField t;
    t.fields = {QString::number(row), column, description, data};
    return t;
}

bool ColumnMapping::implicitDecimalsOn() const { return PrefsRules::isOn(implicitDecimals); }

bool ColumnMapping::isBlank() const
{
    const auto none = [](const MappingRecord &r) { return r.fields.isEmpty(); };
    // Blank means never set, not merely empty: a record holding one empty field, or a flag that is
    // empty but not null, already counts as set.
    return std::all_of(columns.begin(), columns.end(), none) && none(unit) && implicitDecimals.isNull()
        && std::all_of(extraData.begin(), extraData.end(), none) && unused.isEmpty();
}
