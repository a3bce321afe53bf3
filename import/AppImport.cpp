// App's import operations: choosing and opening a file, rebuilding the list and
// the date range.
#include "app/App.h"

void App::GetFile() {}
void App::ProcessFile() {}
void App::setDateRange() {}
QDateTime App::StrToDate(const QString &) { return {}; }
void App::Event_OpenDocument(const QString &path) { file = path; ProcessFile(); }
