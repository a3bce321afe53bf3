#pragma once
// The user-interface text table: one getter per text, each looking its key
// ("App." and the getter's name) up for the user's language with the English
// default as fall-back. Lives in the core so that the import and the exports
// can label what they build without a window.

#include <QString>

struct AppTexts {
    // Filled in with the whole table.
};
