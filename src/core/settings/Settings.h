#pragma once
// The MySQL export's settings by name: the connection, the SSH tunnel and the
// column mapping. Values stay the texts the file holds (a flag "1", a port
// "3306"), so that a file is written back exactly as it was read; the accessors
// give their meaning. SettingsFile alone knows where each one stands in the file.

#include <QString>
#include <QStringList>

#include <array>

/// The number of data columns, each with a column target.
inline constexpr int kDataColumns = 11;
/// The number of extra data fields.
inline constexpr int kExtraDataFields = 3;

// Every member has an initialiser, so that a brace list may give the first ones only.
struct MySqlSettings {
    QString server = {};
    QString port = {};
    QString user = {};
    QString password = {};
    QString database = {};
    QString table = {};
    /// "1" when the connection goes through the SSH tunnel.
    QString useSsh = {};
    /// Values the file held after these: kept while the program runs, never written.
    QStringList unused = {};

    /// The "Use SSH" switch as the preferences show it.
    bool usesSsh() const;
    bool operator==(const MySqlSettings &) const = default;
};

struct SshSettings {
    QString server = {};
    QString port = {};
    QString user = {};
    QString password = {};
    /// "1" when the password is kept between runs.
    QString savePassword = {};
    /// Kept empty; the file has a line for it.
    QString reserved = {};
    /// Values the file held after these: kept while the program runs, never written.
    QStringList unused = {};

    /// The "Save password" box as the preferences show it.
    bool savesPassword() const;
    bool operator==(const SshSettings &) const = default;
};

/// A mapping record: the fields of one mapping entry, as texts. The kinds below
/// name the fields they use, and a field the record lacks reads as empty.
/// Fields beyond those, and the number of fields ("1:c" has two, "1:c:"
/// three), are kept as read, so that a record is written back as the file
/// held it.
class MappingRecord {
public:
    QStringList fields;
    bool operator==(const MappingRecord &) const = default;

protected:
    QString field(qsizetype i) const { return fields.value(i); }
    void setField(qsizetype i, const QString &value);
};

/// Where a value goes in the table: the pop-up row it was chosen in and the
/// column that row showed, "name (type)".
class ColumnTarget : public MappingRecord {
public:
    /// The pop-up row as stored: a number; 0 or below is no column.
    QString row() const { return field(0); }
    QString column() const { return field(1); }
    /// A column was chosen: the number the row begins with is above 0 ("", "0",
    /// "-1" and "x" choose none).
    bool isMapped() const;
    /// No column at all: the row is "-1" or "0" and the column is empty, as
    /// the preferences store an extra data field without one.
    bool hasNoTarget() const;

    static ColumnTarget chosen(int row, const QString &column);
};

/// The unit every exported record gets, in the column of its target.
class UnitTarget : public ColumnTarget {
public:
    QString unit() const { return field(2); }
    static UnitTarget chosen(int row, const QString &column, const QString &unit);
    /// The unit entry the settings file's reader puts in place of an empty
    /// one: popup row 1, column text "s", unit "Hrs". Its column text names no
    /// real column.
    static constexpr const char *defaultEntry = "1:s:Hrs";
};

/// An extra data field: a description, a static text or a query to pick a value
/// from, and the value picked before the last export.
class ExtraDataField : public ColumnTarget {
public:
    QString description() const { return field(2); }
    QString data() const { return field(3); }
    QString chosenValue() const { return field(4); }
    /// Sets the chosen value; missing fields before it are added empty.
    void setChosenValue(const QString &value) { setField(4, value); }
    /// As the preferences store it: without a chosen value.
    static ExtraDataField chosen(int row, const QString &column, const QString &description, const QString &data);
};

/// What the MySQL export writes where.
struct ColumnMapping {
    /// One per data column, in data-column order.
    std::array<ColumnTarget, kDataColumns> columns;
    UnitTarget unit;
    /// "1" when hours values are written without a decimal separator.
    QString implicitDecimals;
    std::array<ExtraDataField, kExtraDataFields> extraData;
    /// Records nothing reads, kept as they stand in the file.
    QStringList unused;

    bool implicitDecimalsOn() const;
    /// Nothing has been read or set: the file then holds no mapping records.
    bool isBlank() const;
    bool operator==(const ColumnMapping &) const = default;
};
