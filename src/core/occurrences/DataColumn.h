#pragma once

/// The eleven data columns, by index.
enum DataColumn {
    ColLineNo = 0, ColFromDate, ColBegin, ColToDate, ColEnd, ColSummary,
    ColCategories, ColDescription, ColLocation, ColAttendees, ColHours,
    DataColumnCount
};
