// App's settings: reading at start, saving at quit.
#include "app/App.h"

void App::Preferences(const QString &) {}
