#include "app/App.h"

static App *s_app = nullptr;

App::App(QObject *parent) : QObject(parent) { s_app = this; }
App::~App() { if (s_app == this) s_app = nullptr; }
App *App::instance() { return s_app; }
