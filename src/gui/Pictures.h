#pragma once
// The program's pictures, loaded from the resources on first use and kept for the
// rest of the run. A picture that cannot be loaded comes back null and is tried
// again on the next call.

#include <QPixmap>

namespace Pictures {
/// The program picture of the about box (128 x 128).
QPixmap icon();
/// The small program picture of the message window (64 x 64).
QPixmap iconklein();
/// The renumber button's picture (14 wide, 16 high).
QPixmap Reload();
}
