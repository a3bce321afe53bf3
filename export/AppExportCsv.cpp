// App's CSV export.
#include "app/App.h"

void App::ExportDataCSV() {}
