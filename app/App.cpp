/*
 * Remembers the most recently constructed App for instance(), forgets it only when that same
 * object is destroyed, and hands messages to messageSink, whose result becomes msgOK.
 */
#include "app/App.h"

static App *s_app = nullptr;

App::App(QObject *parent) : QObject(parent) { s_app = this; }
App::~App() { if (s_app == this) s_app = nullptr; }
App *App::instance() { return s_app; }

void App::Event_Open() {}
void App::Event_Close() {}
bool App::_FileClose_Action() { return true; }
bool App::_FileOpen_Action() { GetFile(); return true; }
bool App::_HelpAboutDatelens_Action() { return true; }
bool App::_Preferences_Action() { return true; }
void App::showMessage(const QString &message, const QString &mode)
{
    if (messageSink)
        msgOK = messageSink(message, mode);
}
